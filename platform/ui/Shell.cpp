/*
 * Opens files and addresses in child processes, sets the cursor of the windows and runs the file
 * pickers. To open a target, it first decides whether the target is itself a program; if not, the
 * configured opener gets it, and the way that process ended is turned into an errno value.
 * Arguments go to the child as a list, so no quoting is needed. The opener's name, the chooser
 * hook and the cursor sit in one state object behind a mutex, which is held just long enough to
 * copy or replace a value.
 */
#include "platform/ui/Shell.h"

#include "platform/os/ProcessSpawn.h"
#include "platform/ui/Application.h"

#include <FL/Fl.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Window.H>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

struct ShellState {
    std::mutex Lock;
    std::string Opener = "xdg-open";
    ChooserHook Chooser;
    ScreenCursor Cursor = ScreenCursor::Default;
};

// The state is built at the first call, so it is ready even for code that runs during static
// initialization.
ShellState& State() {
    static ShellState state;
    return state;
}

// A name beginning with "-" would be read as one of the program's options.
std::string NotAnOption(const std::string& name) {
    // A file named "-list.txt" is passed as "./-list.txt"; an absolute path or a web address stays
    // as it is.
    return !name.empty() && name.front() == '-' ? "./" + name : name;
}

// Blocks until the dialog closes. The caller's string is written only when a name was picked, so
// it keeps its value on cancel, on error and without a display.
bool RealChooser(const ChooserRequest& request, std::string& chosen) {
    if (!Application().DisplayOpen()) return false;
    Fl_Native_File_Chooser chooser;
    int options = Fl_Native_File_Chooser::NO_OPTIONS;
    switch (request.Kind) {
    case ChooserKind::OpenFile: chooser.type(Fl_Native_File_Chooser::BROWSE_FILE); break;
    case ChooserKind::SaveFile:
        chooser.type(Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
        if (request.ConfirmOverwrite) options |= Fl_Native_File_Chooser::SAVEAS_CONFIRM;
        options |= Fl_Native_File_Chooser::NEW_FOLDER;
        break;
    case ChooserKind::Folder:
        chooser.type(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
        options |= Fl_Native_File_Chooser::NEW_FOLDER;
        break;
    }
    chooser.options(options);
    if (!request.Title.empty()) chooser.title(request.Title.c_str());
    const std::string filter = ChooserFilter(request.Filter);
    if (request.Kind != ChooserKind::Folder && !filter.empty()) chooser.filter(filter.c_str());
    if (!request.Directory.empty()) chooser.directory(request.Directory.c_str());
    if (!request.FileName.empty()) chooser.preset_file(request.FileName.c_str());
    const int result = chooser.show();
    // The toolkit returns -1 for an error, 1 for a cancel and 0 for a pick; only the error is
    // worth a message.
    if (result < 0) {
        std::fprintf(stderr, "%s: %s\n", Application().Title().c_str(), chooser.errmsg());
        return false;
    }
    if (result != 0 || chooser.filename() == nullptr || *chooser.filename() == '\0') return false;
    chosen = chooser.filename();
    return true;
}

Fl_Cursor ToFltk(ScreenCursor cursor) {
    // X has no arrow-with-watch cursor of its own: both busy forms show the watch.
    return cursor == ScreenCursor::Default ? FL_CURSOR_DEFAULT : FL_CURSOR_WAIT;
}

} // namespace

void SetShellOpener(std::string program) {
    std::lock_guard lock(State().Lock);
    State().Opener = program.empty() ? std::string("xdg-open") : std::move(program);
}

std::string ShellOpener() {
    std::lock_guard lock(State().Lock);
    return State().Opener;
}

bool IsProgramFile(const std::string& path) {
    struct stat info {};
    // Directories often carry the execute bit too, so the regular file test has to come before the
    // access test.
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (::access(path.c_str(), X_OK) != 0) return false;
    // Close-on-exec keeps the descriptor from leaking into a child that another thread starts
    // meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char magic[4] = {};
    const ssize_t got = ::read(fd, magic, sizeof magic);
    ::close(fd);
    // A script has no ELF header, so even an executable one goes to the opener. A file shorter
    // than four bytes fails on the count.
    return got == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

int OpenerExitToError(int exitCode) {
    switch (exitCode) {
    case 0: return 0;
    case 1: return EINVAL;     // bad command line
    case 2: return ENOENT;     // the file does not exist
    case 3: return EOPNOTSUPP; // no tool to open it
    default: return EIO;       // the opening failed
    }
}

// Opener exit codes 3 and 4 give true; 1 and 2, a bad command line and a missing file, give false.
bool NoProgramCouldOpen(int error) {
    return error == EOPNOTSUPP || error == EIO;
}

int ShellOpenAndWait(const std::string& target, const std::vector<std::string>& arguments) {
    ChildProcess child;
    if (IsProgramFile(target)) {
        // Without a "/" the name would be looked up in PATH instead of here.
        std::vector<std::string> argv{target.find('/') == std::string::npos ? "./" + target : target};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // A failed start is returned at once, as there is no child to wait for.
        if (const int rc = child.Start(argv, {}); rc != 0) return rc;
        // The program's own exit code is not passed on: 0 means that it was started and has ended.
        child.Wait();
        return 0;
    }
    if (const int rc = child.Start({ShellOpener(), NotAnOption(target)}, {}); rc != 0) return rc;
    const ProcessExit exit = child.Wait();
    // The order matters: the exit code has a meaning only when the wait succeeded and no signal
    // ended the opener.
    if (!exit.Ok) return exit.Error;
    if (exit.Signaled) return EINTR;
    return OpenerExitToError(exit.ExitCode);
}

void SetScreenCursor(ScreenCursor cursor) {
    {
        // The lock ends with this block, before the toolkit is called, so code run from there can
        // ask for the cursor without a deadlock.
        std::lock_guard lock(State().Lock);
        State().Cursor = cursor;
    }
    if (!Application().DisplayOpen()) return;
    for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window))
        window->cursor(ToFltk(cursor));
    // Sends the change to the display now, since a caller about to be busy may not return to the
    // event loop for a while.
    Fl::flush();
}

ScreenCursor CurrentScreenCursor() {
    std::lock_guard lock(State().Lock);
    return State().Cursor;
}

bool RunChooser(const ChooserRequest& request, std::string& chosen) {
    ChooserHook hook;
    {
        std::lock_guard lock(State().Lock);
        // The hook is copied and then called without the lock, so it may itself replace the hook
        // or read the cursor.
        hook = State().Chooser;
    }
    return hook ? hook(request, chosen) : RealChooser(request, chosen);
}

void SetChooserHook(ChooserHook hook) {
    std::lock_guard lock(State().Lock);
    State().Chooser = std::move(hook);
}

// Each round takes one description and its patterns off the front. "Text (*.txt)|*.txt|All|*"
// gives "Text\t*.txt", a line break and "All\t*".
std::string ChooserFilter(std::string_view filter) {
    std::string result;
    while (!filter.empty()) {
        const std::size_t bar = filter.find('|');
        std::string_view description = filter.substr(0, bar);
        // The chooser shows the patterns beside the name itself.
        if (const std::size_t open = description.rfind(" (");
            open != std::string_view::npos && description.ends_with(')'))
            description = description.substr(0, open);
        std::string_view patterns;
        if (bar == std::string_view::npos) {
            filter = {};
        } else {
            filter.remove_prefix(bar + 1);
            const std::size_t next = filter.find('|');
            patterns = filter.substr(0, next);
            filter = next == std::string_view::npos ? std::string_view() : filter.substr(next + 1);
        }
        // A description without patterns, such as a last one with no "|" after it, makes no entry.
        if (patterns.empty()) continue;
        std::vector<std::string_view> list;
        while (!patterns.empty()) {
            const std::size_t semicolon = patterns.find(';');
            std::string_view one = patterns.substr(0, semicolon);
            // Doubled or trailing semicolons leave empty pieces, which would become empty choices
            // inside the braces.
            if (!one.empty()) list.push_back(one);
            patterns = semicolon == std::string_view::npos ? std::string_view() : patterns.substr(semicolon + 1);
        }
        if (list.empty()) continue;
        std::string pattern;
        if (list.size() == 1) {
            pattern = list.front();
        } else {
            // "*.a;*.b" is "*.{a,b}" for the chooser; other mixes become one brace list.
            bool sameStem = true;
            // The size test keeps a bare "*." out of the short form, where it would leave an empty
            // ending. "*.txt;Makefile" fails on the second pattern and becomes "{*.txt,Makefile}".
            for (std::string_view one : list) sameStem = sameStem && one.starts_with("*.") && one.size() > 2;
            if (sameStem) {
                pattern = "*.{";
                for (std::size_t i = 0; i < list.size(); ++i)
                    pattern += (i ? "," : "") + std::string(list[i].substr(2));
                pattern += "}";
            } else {
                pattern = "{";
                for (std::size_t i = 0; i < list.size(); ++i) pattern += (i ? "," : "") + std::string(list[i]);
                pattern += "}";
            }
        }
        // The break goes before each entry but the first, so skipped entries leave no blank lines.
        if (!result.empty()) result += "\n";
        result += std::string(description) + "\t" + pattern;
    }
    return result;
}

} // namespace platform
