// Linked into every test program: before any test runs, HOME and the XDG folders point into a
// private folder of this process (each test runs as a process of its own), so neither a test nor
// a program it starts as a child can write into the home of whoever runs the suite, whatever HOME
// and XDG folders the suite was started with. CTest marks the processes it starts (the variable
// below); a process without the mark whose HOME is not the account's own was given its folders on
// purpose (a test's child with a chosen environment) and keeps them.

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Set by CTest for every test it runs (tests/CMakeLists.txt).
constexpr const char* SuiteMark = "RENOVO_TEST_PRIVATE_HOME";

class TPrivateHome {
public:
    TPrivateHome() {
        namespace fs = std::filesystem;
        std::error_code Error;
        const char* Given = std::getenv("HOME");
        const passwd* Account = ::getpwuid(::getuid());
        const bool StartedBySuite = std::getenv(SuiteMark) != nullptr;
        // The children of this process inherit the private folders, not the mark.
        ::unsetenv(SuiteMark);
        if (!StartedBySuite && Given && *Given && Account && Account->pw_dir &&
            !fs::equivalent(Given, Account->pw_dir, Error) && std::string(Given) != Account->pw_dir)
            return;
        const char* Tmp = std::getenv("TMPDIR");
        std::string Template = std::string(Tmp && *Tmp ? Tmp : "/tmp") + "/testhome-XXXXXX";
        if (!::mkdtemp(Template.data())) std::abort(); // never fall back to the real home
        FRoot = Template;
        // The display's key stays where it was found.
        const char* Home = std::getenv("HOME");
        if (!std::getenv("XAUTHORITY") && Home && fs::exists(std::string(Home) + "/.Xauthority", Error))
            ::setenv("XAUTHORITY", (std::string(Home) + "/.Xauthority").c_str(), 1);
        const struct {
            const char* Variable;
            const char* Folder;
        } Folders[] = {{"HOME", "home"},
                       {"XDG_CONFIG_HOME", "home/.config"},
                       {"XDG_DATA_HOME", "home/.local/share"},
                       {"XDG_STATE_HOME", "home/.local/state"},
                       {"XDG_CACHE_HOME", "home/.cache"}};
        for (const auto& F : Folders) {
            const fs::path Path = FRoot / F.Folder;
            fs::create_directories(Path, Error);
            if (Error) std::abort();
            ::setenv(F.Variable, Path.c_str(), 1);
        }
    }
    ~TPrivateHome() {
        std::error_code Error;
        if (!FRoot.empty()) std::filesystem::remove_all(FRoot, Error);
    }
    TPrivateHome(const TPrivateHome&) = delete;
    TPrivateHome& operator=(const TPrivateHome&) = delete;

private:
    std::filesystem::path FRoot;
};

const TPrivateHome PrivateHome;

} // namespace
