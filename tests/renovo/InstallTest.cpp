// The conventional install into a prefix of the test's own: what goes where, the
// desktop entries as a desktop reads them, and the installed programs started by
// their commands: Renovo's logon update against a loopback server while the
// prefix is read-only, and BMI's window on a display.

#include "tests/renovo/RenovoRun.h"

#include "platform/ui/ClientWindows.h"
#include "platform/ui/InputSimulation.h"
#include "tests/support/DesktopEntryCheck.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/WindowManager.h"

#include <set>
#include <sys/stat.h>

namespace {

using namespace renovo_test;

[[maybe_unused]] ::testing::Environment* const Display = ::testing::AddGlobalTestEnvironment(new TManagedDisplay());

// The width and height a PNG file states in its header; 0 x 0 when it is none.
std::pair<int, int> PngSize(const std::string& FileName) {
    const std::string Bytes = ReadAll(FileName);
    if (Bytes.size() < 24 || Bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || Bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto Big = [&](std::size_t At) {
        int Value = 0;
        for (std::size_t I = 0; I < 4; ++I) Value = Value << 8 | static_cast<unsigned char>(Bytes[At + I]);
        return Value;
    };
    return {Big(16), Big(20)};
}

class InstallTest : public RenovoTest {
protected:
    void SetUp() override {
        RenovoTest::SetUp();
        // A blank in the prefix: the entries must quote the command.
        Prefix = Root / "pre fix/";
        RunResult Install = Run({RENOVO_CMAKE_COMMAND, "--install", RENOVO_BUILD_DIR, "--prefix", Prefix});
        ASSERT_EQ(Install.ExitCode, 0) << Install.Output << Install.Errors;
    }

    // Runs the command line with its output in files; the exit code and both outputs.
    RunResult Run(const TArrayOfString& Arguments, const TArrayOfString& Before = {}) {
        const std::string Errors = Root / "run-errors.txt", Output = Root / "run-output.txt";
        TArrayOfString Command = Before;
        Command.insert(Command.end(), {"sh", "-c", "exec \"$@\" >\"$0\" 2>\"$0.err\"", Output});
        Command.insert(Command.end(), Arguments.begin(), Arguments.end());
        RunResult Result;
        Result.ExitCode = RunProcessAndWait(Command, Root.Path(), 0);
        Result.Output = ReadAll(Output);
        Result.Errors = ReadAll(Output + ".err");
        return Result;
    }

    // A command started as the user types it: found in PATH, with the test's own home and
    // desktop folders.
    TArrayOfString UserCommand(const TArrayOfString& Arguments) {
        TArrayOfString Command = {"env"};
        const TArrayOfString Folders = ChildFolders();
        Command.insert(Command.end(), Folders.begin(), Folders.end());
        Command.push_back("PATH=" + Prefix + "bin:" + std::string(std::getenv("PATH") ? std::getenv("PATH") : ""));
        Command.insert(Command.end(), Arguments.begin(), Arguments.end());
        return Command;
    }

    // The prefix cannot be written while the command runs: a read-only mount of its own (file
    // modes stop no root, and the modes of the installed files are what the user's copies of
    // them get). Where an ordinary user gets no mount namespace, its folders' modes: nothing can
    // be made, renamed or removed in it, and the snapshots after the run show any file written.
    RunResult RunWithReadOnlyPrefix(const TArrayOfString& Arguments) {
        fs::create_directories(Root / "mount-probe");
        if (test::PrivateMountsProblem(Root / "mount-probe").empty()) {
            TArrayOfString Mounted = test::PrivateMounts();
            for (const std::string& A : {std::string("sh"), std::string("-c"),
                                         std::string("mount --bind -o ro \"$0\" \"$0\" && exec \"$@\""), Prefix})
                Mounted.push_back(A);
            return Run(UserCommand(Arguments), Mounted);
        }
        SetPrefixFoldersWritable(false);
        RunResult Result = Run(UserCommand(Arguments));
        SetPrefixFoldersWritable(true);
        return Result;
    }

    void SetPrefixFoldersWritable(bool Writable) {
        const auto Write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        const auto Change = Writable ? fs::perm_options::add : fs::perm_options::remove;
        fs::permissions(Prefix, Writable ? fs::perms::owner_write : Write, Change);
        for (const auto& Entry : fs::recursive_directory_iterator(Prefix))
            if (Entry.is_directory() && !Entry.is_symlink())
                fs::permissions(Entry.path(), Writable ? fs::perms::owner_write : Write, Change);
    }

    std::string Prefix;
};

TEST_F(InstallTest, EachProgramGetsItsFolderCommandEntryAndIcons) {
    // Each program's folder holds what the program reads beside itself.
    struct Installed {
        const char* Path;
        const char* Source; // the file it is a copy of; empty: only its presence counts
    };
    const std::string Bin = RENOVO_BIN_DIR "/", Source = RENOVO_SOURCE_DIR "/";
    for (const Installed& I :
         {Installed{"lib/renovo/renovo", "renovo"},
          Installed{"lib/renovo/Defaults/Applications.csv", "Defaults/Applications.csv"},
          Installed{"lib/renovo/Defaults/User.csv", "Defaults/User.csv"},
          Installed{"lib/renovo/Graphics/Renovo.png", "Graphics/Renovo.png"},
          Installed{"lib/renovo/Graphics/Renovo.ico", "Graphics/Renovo.ico"},
          Installed{"lib/renovo/Graphics/Images/Update.png", "Graphics/Images/Update.png"},
          Installed{"lib/renovo/Graphics/Font08x16.png", "Graphics/Font08x16.png"}, Installed{"lib/bmi/bmi", "bmi"},
          Installed{"lib/bmi/Graphics/BMI.png", "Graphics/BMI.png"},
          Installed{"lib/bmi/Graphics/Font08x16.png", "Graphics/Font08x16.png"}}) {
        SCOPED_TRACE(I.Path);
        ASSERT_TRUE(fs::is_regular_file(Prefix + I.Path));
        EXPECT_EQ(ReadAll(Prefix + I.Path), ReadAll(Bin + I.Source));
    }
    EXPECT_FALSE(fs::exists(Prefix + "lib/bmi/Graphics/Images")) << "the menu pictures are Renovo's";
    for (const char* Program : {"lib/renovo/renovo", "lib/bmi/bmi"})
        EXPECT_EQ(access((Prefix + Program).c_str(), X_OK), 0) << Program;
    // The archiver's link names the system's 7z.
    ASSERT_TRUE(fs::is_symlink(Prefix + "lib/renovo/Unpackers/7z"));
    EXPECT_EQ(fs::canonical(Prefix + "lib/renovo/Unpackers/7z"), fs::canonical(SevenZip));

    // The commands are relative links, so the prefix can move as a whole.
    for (const std::string Command : {"renovo", "bmi"}) {
        SCOPED_TRACE(Command);
        const std::string Link = Prefix + "bin/" + Command;
        ASSERT_TRUE(fs::is_symlink(Link));
        EXPECT_EQ(fs::read_symlink(Link), "../lib/" + Command + "/" + Command);
        EXPECT_EQ(fs::canonical(Link), fs::canonical(Prefix + "lib/" + Command + "/" + Command));
    }

    // The menu entries, as desktop-file-validate and a desktop read them.
    struct Entry {
        const char* File;
        const char* Command;
        const char* Name;
    };
    for (const Entry& E : {Entry{"share/applications/Renovo/Renovo.desktop", "renovo", "Renovo"},
                           Entry{"share/applications/BMI/BMI.desktop", "bmi", "BMI"}}) {
        SCOPED_TRACE(E.File);
        const std::string File = Prefix + E.File;
        ASSERT_TRUE(fs::is_regular_file(File));
        EXPECT_TRUE(test::PassesDesktopFileValidate(File));
        EXPECT_EQ(test::DesktopEntryValue(File, "Name"), E.Name);
        EXPECT_EQ(test::DesktopEntryValue(File, "Exec"), "\"" + Prefix + "bin/" + E.Command + "\"");
        EXPECT_EQ(test::DesktopEntryValue(File, "StartupWMClass"), E.Name) << "the class of the program's windows";
        EXPECT_FALSE(test::DesktopEntryValue(File, "Comment").empty());
        // The icon is found by its name in the hicolor theme, each picture of the size its folder says.
        const std::string Icon = test::DesktopEntryValue(File, "Icon");
        EXPECT_EQ(Icon, E.Command);
        std::set<std::string> Sizes;
        for (const auto& SizeFolder : fs::directory_iterator(Prefix + "share/icons/hicolor")) {
            const std::string Size = SizeFolder.path().filename();
            const fs::path Png = SizeFolder.path() / "apps" / (Icon + ".png");
            if (fs::exists(Png)) {
                Sizes.insert(Size);
                const auto [W, H] = PngSize(Png);
                EXPECT_EQ(std::to_string(W) + "x" + std::to_string(H), Size) << Png;
            } else if (fs::exists(SizeFolder.path() / "apps" / (Icon + ".svg"))) {
                Sizes.insert(Size);
                EXPECT_EQ(Size, "scalable");
            }
        }
        EXPECT_FALSE(Sizes.empty()) << "no icon named " << Icon;
    }
    EXPECT_TRUE(fs::exists(Prefix + "share/icons/hicolor/32x32/apps/renovo.png"));
    EXPECT_TRUE(fs::exists(Prefix + "share/icons/hicolor/48x48/apps/bmi.png"));
}

// The demo's job done by the installed program: its tables, pictures and archiver found
// through the command's link, its settings in the user's configuration folder, and
// nothing written into the prefix.
TEST_F(InstallTest, TheInstalledRenovoUpdatesFromTheDemoServerWithoutWritingIntoThePrefix) {
    const std::string Package = RENOVO_SOURCE_DIR "/demo/package/";
    WriteAll(Web / "software/DemoApp/version.txt", ReadAll(Package + "version.txt"));
    ASSERT_EQ(RunProcessAndWait({SevenZip, "a", "-tzip", "-bd", "-y", Web / "software/DemoApp/DemoApp.zip", "DemoApp",
                                 "version.txt", "Changes.txt"},
                                Package, 0),
              0);
    const std::string App = Root / "apps/DemoApp/";
    fs::create_directories(App);
    fs::copy(RENOVO_SOURCE_DIR "/demo/installed", App, fs::copy_options::recursive);
    const auto PrefixBefore = Snapshot(Prefix);

    // The first run makes the user's folder from the installed defaults.
    RunResult First = RunWithReadOnlyPrefix({"renovo", "AutoUpdate"});
    ASSERT_EQ(First.ExitCode, 0) << First.Errors;
    const std::string Folder = UserFolder();
    ASSERT_FALSE(Folder.empty()) << "no user's table was made";
    EXPECT_EQ(ReadAll(Folder + "Applications.csv"), ReadAll(RENOVO_SOURCE_DIR "/renovo/Defaults/User.csv"));
    EXPECT_TRUE(fs::exists(Folder + "Renovo.ini")) << "the settings are the user's";

    WriteAll(Folder + "Applications.csv", "#Id,Name,ExeFileName,Created,Web\r\n1,Demo Application," + App +
                                              "DemoApp,2026-01-01 12:00:00," + Server->Url("/software/DemoApp/") +
                                              "\r\n");
    WriteAll(Folder + "LastStatus.csv", "\xEF\xBB\xBF#Id,UpdateMode,Local Version,Remote Version,Size,Updated\r\n"
                                        "\"1\",\"Auto\",\"1.0.0.0\",\"N/A\",\"0\",\"\"\r\n");
    RunResult Update = RunWithReadOnlyPrefix({"renovo", "AutoUpdate"});
    ASSERT_EQ(Update.ExitCode, 0) << Update.Errors;
    EXPECT_EQ(ReadAll(App + "version.txt"), ReadAll(Package + "version.txt"));
    EXPECT_EQ(ReadAll(App + "DemoApp"), ReadAll(Package + "DemoApp"));
    EXPECT_TRUE(fs::exists(App + "~DemoApp_1.0.0.0")) << "the old program is kept";
    EXPECT_NE(StatusRow().find("\"1.1.0.0\""), std::string::npos) << StatusRow();

    EXPECT_EQ(Snapshot(Prefix), PrefixBefore) << "the prefix is the same as installed";
}

TEST_F(InstallTest, TheInstalledBmiOpensItsWindow) {
    ASSERT_TRUE(WindowManagerRunning()) << "these tests need openbox";
    platform::ChildProcess Child;
    ASSERT_EQ(Child.Start(UserCommand({"bmi"}), Root.Path()), 0);
    TClientWindow Window;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const TClientWindow& W : ClientWindows())
                if (W.Title == "Body Mass Index" && !W.ManagedClassName.empty()) Window = W;
            return Window.Id != 0;
        },
        30))
        << "the window did not open";
    EXPECT_EQ(Window.ClassName, "BMI");
    EXPECT_TRUE(Window.HasIcon) << "Graphics/BMI.png, found through the command's link";
    // On the screen: the window's background and the dark text of its labels.
    std::vector<std::uint32_t> Pixels;
    const TRect Area = Rect(Window.Left, Window.Top, Window.Left + Window.Width, Window.Top + Window.Height);
    const bool Drawn = WaitFor(
        [&] {
            Pixels = ReadScreenPixels(Area);
            const auto Dark = [](std::uint32_t P) {
                return ((P >> 16) & 0xFF) < 64 && ((P >> 8) & 0xFF) < 64 && (P & 0xFF) < 64;
            };
            return std::any_of(Pixels.begin(), Pixels.end(), Dark) && !std::all_of(Pixels.begin(), Pixels.end(), Dark);
        },
        10);
    EXPECT_TRUE(Drawn) << "the window shows no text";
    kill(Child.Pid(), SIGTERM);
    Child.Wait();
    // BMI keeps no file, nor does the toolkit under it (its preferences stay in memory).
    for (const char* Folder : {"home", "config", "data", "state"})
        EXPECT_EQ(Snapshot(Root / Folder), (std::map<std::string, std::string>{})) << Folder;
}

// The entries Renovo makes for itself after an install (its menu entry where the menu does not
// read the prefix's, its desktop entry, and the logon entry of File > Update On Startup) start the
// command <prefix>/bin/renovo, not the program file the command leads to; a lib/renovo/ folder
// without that command (copied out of a prefix) gets entries that start the program itself.
TEST_F(InstallTest, EveryEntryMadeStartsTheCommandElseTheProgramItself) {
    ASSERT_TRUE(WindowManagerRunning()) << "these tests need openbox";
    const std::string Display = std::getenv("DISPLAY");
    const TComponentPtr<TfMain> Model(new TfMain(nullptr)); // the menus' model, never shown
    const std::string Copied = Root / "copied/lib/renovo/";
    fs::create_directories(Root / "copied/lib");
    fs::copy(Prefix + "lib/renovo", Copied, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const struct {
        const char* What;
        std::string Started; // what the user starts
        std::string Program; // what the entries must start
    } Layouts[] = {
        {"an install", Prefix + "bin/renovo", Prefix + "bin/renovo"},
        {"lib/renovo/ without bin/renovo", Copied + "renovo", Copied + "renovo"},
    };
    const struct {
        const char* What;
        std::string File;
        std::string Arguments;
    } Entries[] = {
        {"menu", Root / "data/applications/Renovo/Renovo.desktop", ""},
        {"desktop", Root / "home/Desktop/Renovo.desktop", ""},
        {"logon", Root / "config/autostart/Renovo-AutoUpdate.desktop", " -AutoUpdate"},
    };
    const auto Shown = [](const char* Title) {
        for (const TClientWindow& W : ClientWindows())
            if (W.Title == Title && W.InstanceName == "renovo" && W.Width > 1) return true;
        return false;
    };
    for (const auto& L : Layouts) {
        SCOPED_TRACE(L.What);
        for (const char* Folder : {"home", "config", "data"}) fs::remove_all(Root / Folder);
        MakeRuntimeFolder();
        const TArrayOfString Session = {"DISPLAY=" + Display, "XDG_RUNTIME_DIR=" + Root / "run", L.Started};
        // The first start with a window makes the menu and desktop entries, then shows the Global Options.
        platform::ChildProcess First;
        ASSERT_EQ(First.Start(UserCommand(Session), Root.Path()), 0);
        const bool OptionsShown = WaitFor([&] { return Shown("Global Options"); }, 60);
        ::kill(First.Pid(), SIGTERM);
        First.Wait();
        ASSERT_TRUE(OptionsShown) << "the first start's Global Options did not show";
        const std::string Folder = UserFolder();
        ASSERT_FALSE(Folder.empty());
        WriteAll(Folder + "Renovo.ini", test::NotAFirstStartOptions());

        // The next start: File > Update On Startup (the start's reload may hold the commands a moment).
        platform::ChildProcess Next;
        ASSERT_EQ(Next.Start(UserCommand(Session), Root.Path()), 0);
        ASSERT_TRUE(WaitFor([&] { return test::MainWindows(Display).size() == 1; }, 60));
        const std::string Logon = Entries[2].File;
        bool Made = false;
        for (int Attempt = 0; Attempt < 3 && !Made; ++Attempt) {
            EXPECT_TRUE(test::ChooseMenuCommand(
                Display, "Renovo", test::TMenuOpening::FromBar,
                [&] { return SendOtherWindowKey(Display, "Renovo", VK_F10); }, *Model->File1, "Update On Startup"));
            Made = WaitFor([&] { return fs::exists(Logon); }, 3);
            if (!Made) SendOtherWindowKey(Display, "Renovo", VK_ESCAPE);
        }
        ::kill(Next.Pid(), SIGTERM);
        Next.Wait();
        ASSERT_TRUE(Made) << "Update On Startup made no logon entry";

        for (const auto& E : Entries) {
            SCOPED_TRACE(E.What);
            ASSERT_TRUE(fs::exists(E.File));
            EXPECT_TRUE(test::PassesDesktopFileValidate(E.File));
            EXPECT_EQ(test::DesktopEntryValue(E.File, "Exec"), "\"" + L.Program + "\"" + E.Arguments);
        }
    }
}

// Renovo's first start with a window after an install, for the prefixes a user installs into:
// ~/.local (the installed menu entry is then the very file of the user's own entry), a prefix
// whose share/ the desktop reads (as /usr/local's), and one it does not read (/opt/...).
class FirstStartAfterInstallTest : public RenovoTest, public ::testing::WithParamInterface<int> {
protected:
    struct TPlace {
        const char* Name;
        std::string Prefix;           // where the install goes
        TArrayOfString Environment;   // env's options and assignments of the user's session
        bool MenuReadsPrefix = false; // the desktop's menu and icon themes read <prefix>/share/
    };

    std::vector<TPlace> Places() {
        for (const char* Name : {"home", "config", "data", "cache", "state", "tmp", "run"})
            fs::create_directories(Root / Name);
        fs::permissions(Root / "run", fs::perms::owner_all, fs::perm_options::replace);
        const std::string Home = fs::canonical(Root.Path()).string() + "/home/";
        const std::string Base = fs::canonical(Root.Path()).string() + "/";
        const TArrayOfString Folders = {"HOME=" + Home, "XDG_CONFIG_HOME=" + Base + "config",
                                        "XDG_DATA_HOME=" + Base + "data", "XDG_CACHE_HOME=" + Base + "cache",
                                        "XDG_STATE_HOME=" + Base + "state"};
        TPlace AtHome{"~/.local, the README's prefix",
                      Home + ".local/",
                      {"-u", "XDG_CONFIG_HOME", "-u", "XDG_DATA_HOME", "-u", "XDG_CACHE_HOME", "-u", "XDG_STATE_HOME",
                       "-u", "XDG_DATA_DIRS", "HOME=" + Home},
                      true};
        TPlace Read{"a prefix the menu reads", Base + "usr local/", Folders, true};
        Read.Environment.push_back("XDG_DATA_DIRS=" + Read.Prefix + "share:/usr/share");
        TPlace Unread{"a prefix the menu does not read", Base + "opt renovo/", Folders, false};
        Unread.Environment.insert(Unread.Environment.begin(), {"-u", "XDG_DATA_DIRS"});
        return {AtHome, Read, Unread};
    }

    // The user's command line with the session's folders, the display and the install's bin/ first
    // in PATH.
    TArrayOfString UserCommand(const TPlace& Place, const TArrayOfString& Arguments) {
        TArrayOfString Command = {"env"};
        Command.insert(Command.end(), Place.Environment.begin(), Place.Environment.end());
        Command.insert(Command.end(), {"TMPDIR=" + Root / "tmp", "XDG_RUNTIME_DIR=" + Root / "run",
                                       "PATH=" + Place.Prefix + "bin:" + std::string(std::getenv("PATH"))});
        Command.insert(Command.end(), Arguments.begin(), Arguments.end());
        return Command;
    }

    // The value a key of the user's session has (env's assignment), else the default.
    static std::string SessionValue(const TPlace& Place, const std::string& Key, const std::string& Default) {
        for (const std::string& A : Place.Environment)
            if (A.starts_with(Key + "=")) return A.substr(Key.size() + 1);
        return Default;
    }

    static unsigned Mode(const std::string& File) {
        struct stat St {};
        return ::stat(File.c_str(), &St) == 0 ? St.st_mode & 07777 : 0;
    }
};

TEST_P(FirstStartAfterInstallTest, TheInstalledMenuEntryStaysAndEveryEntryMadeValidates) {
    ASSERT_TRUE(WindowManagerRunning()) << "these tests need openbox";
    const TPlace Place = Places().at(static_cast<std::size_t>(GetParam()));
    SCOPED_TRACE(Place.Name);
    ASSERT_EQ(RunProcessAndWait({RENOVO_CMAKE_COMMAND, "--install", RENOVO_BUILD_DIR, "--prefix", Place.Prefix},
                                Root.Path(), 0),
              0);
    const std::string Home = SessionValue(Place, "HOME", "");
    const std::string Config = SessionValue(Place, "XDG_CONFIG_HOME", Home + ".config") + "/";
    const std::string Data = SessionValue(Place, "XDG_DATA_HOME", Home + ".local/share") + "/";
    const std::string Installed = Place.Prefix + "share/applications/Renovo/Renovo.desktop";
    const std::string Own = Data + "applications/Renovo/Renovo.desktop";
    const std::string OnDesktop = Home + "Desktop/Renovo.desktop";
    const std::string InstalledText = ReadAll(Installed);
    const unsigned InstalledMode = Mode(Installed);
    ASSERT_FALSE(InstalledText.empty());

    // A first run without a window makes the user's folder; no check of Renovo's own site.
    ASSERT_EQ(RunProcessAndWait(UserCommand(Place, {"DISPLAY=", "renovo", "AutoUpdate"}), Root.Path(), 0), 0);
    std::string Folder;
    for (const auto& Entry : fs::recursive_directory_iterator(Config))
        if (Entry.path().filename() == "Applications.csv") Folder = Entry.path().parent_path().string() + "/";
    ASSERT_FALSE(Folder.empty()) << "no user's folder under " << Config;
    WriteAll(Folder + "Renovo.ini", "\xEF\xBB\xBF\r\n[Global Options]\r\nAutomaticallyCheckForUpdate=0\r\n");
    const auto Programs = Snapshot(Place.Prefix + "lib");
    const auto Shared = Snapshot(Place.Prefix + "share");

    // The first start with a window makes its entries, then shows the Global Options.
    platform::ChildProcess Child;
    ASSERT_EQ(
        Child.Start(UserCommand(Place, {"DISPLAY=" + std::string(std::getenv("DISPLAY")), "renovo"}), Root.Path()), 0);
    const bool Shown = WaitFor(
        [] {
            for (const TClientWindow& W : ClientWindows())
                if (W.Title == "Global Options" && W.InstanceName == "renovo") return true;
            return false;
        },
        60);
    kill(Child.Pid(), SIGTERM);
    Child.Wait();
    ASSERT_TRUE(Shown) << "the first start's Global Options did not show";

    EXPECT_EQ(ReadAll(Installed), InstalledText) << "the installed entry, byte for byte";
    EXPECT_EQ(Mode(Installed), InstalledMode);
    EXPECT_EQ(Snapshot(Place.Prefix + "share"), Shared) << "nothing written into the prefix";
    EXPECT_EQ(Snapshot(Place.Prefix + "lib"), Programs);
    if (Place.MenuReadsPrefix && Own != Installed) {
        EXPECT_FALSE(fs::exists(Own)) << "a second entry would list the program twice";
    }
    std::vector<std::string> Made = {OnDesktop};
    if (!Place.MenuReadsPrefix) Made.push_back(Own);
    for (const std::string& Entry : Made) {
        SCOPED_TRACE(Entry);
        ASSERT_TRUE(fs::exists(Entry));
        EXPECT_TRUE(test::PassesDesktopFileValidate(Entry));
        EXPECT_EQ(Mode(Entry), Entry == OnDesktop ? 0744u : 0644u) << "only the desktop's may be executed";
        EXPECT_EQ(test::DesktopEntryValue(Entry, "Exec"), "\"" + Place.Prefix + "bin/renovo\"") << "the command";
        EXPECT_EQ(test::DesktopEntryValue(Entry, "Categories"), "System;") << "as the installed entry";
        EXPECT_EQ(test::DesktopEntryValue(Entry, "Icon"),
                  Place.MenuReadsPrefix ? std::string("renovo") : Place.Prefix + "lib/renovo/Graphics/Renovo.png")
            << "the theme's icon where the desktop finds it";
    }
    // The toolkit keeps its preferences out of the home.
    EXPECT_FALSE(fs::exists(Home + ".fltk"));
}
// ~/.local, a prefix the menu reads, one it does not read.
INSTANTIATE_TEST_SUITE_P(Prefixes, FirstStartAfterInstallTest, ::testing::Range(0, 3));

} // namespace
