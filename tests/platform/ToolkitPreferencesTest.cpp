// The toolkit's own preference files are never read, neither the user's (~/.fltk/) nor the
// system's (/etc/fltk/), and its file picker writes nothing under the home. The check runs in a
// child of this program whose home holds preferences that would switch the tooltips off, and,
// where a mount namespace of its own can be had, whose /etc holds the same (an overlay seen by
// that child only). The pointer really moves, so the windows live on an X server of their own.

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/ShellWindows.h"
#include "platform/ui/StdControls.h"
#include "tests/support/OwnDisplay.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Set for the child, which runs the checks on the display its parent made.
constexpr const char* ChildMark = "TOOLKIT_PREFERENCES_CHILD";

[[maybe_unused]] ::testing::Environment* const OwnDisplay =
    std::getenv(ChildMark) ? nullptr : ::testing::AddGlobalTestEnvironment(new test::TOwnDisplay);

// What FLTK reads from <folder>/fltk.org/fltk.prefs: no tooltips, no focus frame.
constexpr const char* Poison = "; FLTK preferences file format 1.0\n; vendor: fltk.org\n; application: fltk\n\n"
                               "[.]\n\n[./options]\nShowTooltips:0\nVisibleFocus:0\nArrowFocus:1\nFNFCUsesGTK:1\n";

std::string ReadAll(const fs::path& File) {
    std::ifstream In(File, std::ios::binary);
    std::ostringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

void WritePoison(const fs::path& Folder) {
    fs::create_directories(Folder / "fltk.org");
    std::ofstream(Folder / "fltk.org/fltk.prefs", std::ios::binary) << Poison;
}

// Every entry under Folder with its content ("/" for a folder).
std::map<std::string, std::string> Listing(const fs::path& Folder) {
    std::map<std::string, std::string> Entries;
    for (const auto& Entry : fs::recursive_directory_iterator(Folder))
        Entries[Entry.path().lexically_relative(Folder).string()] = Entry.is_directory() ? "/" : ReadAll(Entry.path());
    return Entries;
}

bool RunUntil(const std::function<bool()>& Done) {
    return test::PumpUntil(Done, std::chrono::seconds(8));
}

// The child's part: a hint shows as a tooltip, and the file picker, opened and cancelled, leaves
// the home as it was.
void CheckAsChild() {
    ASSERT_TRUE(Application().Initialize()) << "the window tests need a display";
    const fs::path Home = std::getenv("HOME");
    const auto HomeBefore = Listing(Home);
    TComponentPtr<TForm> Form = MakeForm<TForm>();
    Form->SetBounds(100, 100, 300, 100);
    TEdit* Edit = Form->Make<TEdit>();
    Edit->SetParent(Form.get());
    Edit->SetBounds(10, 10, 200, 24);
    Form->Show();
    ASSERT_TRUE(RunUntil([&] { return Form->OnScreen(); }));
    Edit->SetHint("The hint");
    Edit->SetShowHint(true);
    MovePointer(*Edit, 30, 10);
    Application().ProcessMessages();
    MovePointer(*Edit, 32, 11);
    EXPECT_TRUE(RunUntil([] { return ShownTooltipText() == "The hint"; }))
        << "no tooltip: the toolkit took its options from a preference file";
    MovePointer(*Form, 250, 80);

    // The picker, cancelled by the user's Escape once it shows.
    const std::string Display = std::getenv("DISPLAY");
    const std::string Title = "Pick Nothing";
    std::atomic<bool> Shown = false;
    std::thread User([&] {
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!Shown && std::chrono::steady_clock::now() < Deadline) {
            Shown = !ViewableWindows(Display, Title).empty();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        for (int I = 0; I < 50 && !ViewableWindows(Display, Title).empty(); ++I) {
            SendOtherWindowKey(Display, Title, VK_ESCAPE);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    platform::ChooserRequest Request;
    Request.Kind = platform::ChooserKind::OpenFile;
    Request.Title = Title;
    Request.Directory = Home.string();
    std::string Chosen;
    const bool Picked = platform::RunChooser(Request, Chosen);
    User.join();
    EXPECT_TRUE(Shown) << "the picker did not show";
    EXPECT_FALSE(Picked) << Chosen;
    Form.reset();
    Application().ProcessMessages();
    EXPECT_EQ(Listing(Home), HomeBefore) << "the toolkit wrote under the home";
}

TEST(ToolkitPreferences, NeitherTheUsersNorTheSystemsAreReadAndThePickerWritesNothingUnderTheHome) {
    if (std::getenv(ChildMark)) {
        CheckAsChild();
        return;
    }
    TTempFolder Folder;
    const fs::path Home = fs::path(Folder.Path()) / "home";
    WritePoison(Home / ".fltk");
    const auto HomeBefore = Listing(Home);
    // The system's file in an overlay of /etc that only the child sees.
    const fs::path Upper = fs::path(Folder.Path()) / "etc-upper", Work = fs::path(Folder.Path()) / "etc-work";
    WritePoison(Upper / "fltk");
    fs::create_directories(Work);
    fs::create_directories(fs::path(Folder.Path()) / "probe");
    const std::string Problem = test::PrivateMountsProblem((fs::path(Folder.Path()) / "probe").string());
    std::vector<std::string> Command;
    if (Problem.empty()) {
        Command = test::PrivateMounts();
        for (const std::string& A :
             {std::string("sh"), std::string("-c"),
              std::string("mount -t overlay overlay -o \"lowerdir=/etc,upperdir=$0,workdir=$1\" /etc && shift && "
                          "exec \"$@\""),
              Upper.string(), Work.string()})
            Command.push_back(A);
    }
    const std::string Output = (fs::path(Folder.Path()) / "child.txt").string();
    const ::testing::TestInfo* Test = ::testing::UnitTest::GetInstance()->current_test_info();
    for (const std::string& A :
         {std::string("sh"), std::string("-c"), std::string("exec \"$@\" >\"$0\" 2>&1"), Output, std::string("env"),
          std::string(ChildMark) + "=1", "HOME=" + Home.string(), "XDG_CONFIG_HOME=" + (Home / ".config").string(),
          "XDG_DATA_HOME=" + (Home / ".local/share").string(), "XDG_CACHE_HOME=" + (Home / ".cache").string(),
          "XDG_STATE_HOME=" + (Home / ".local/state").string(), fs::read_symlink("/proc/self/exe").string(),
          std::string("--gtest_filter=") + Test->test_suite_name() + "." + Test->name()})
        Command.push_back(A);
    const int Exit = test::RunToEnd(Command, Folder.Path());
    EXPECT_EQ(Exit, 0) << ReadAll(Output);
    EXPECT_NE(ReadAll(Output).find("[  PASSED  ] 1 test"), std::string::npos) << ReadAll(Output);
    EXPECT_EQ(Listing(Home), HomeBefore) << "the toolkit wrote under the home";
    if (!Problem.empty()) GTEST_SKIP() << "the system's preferences (/etc/fltk/) are not tried: " << Problem;
}

} // namespace
