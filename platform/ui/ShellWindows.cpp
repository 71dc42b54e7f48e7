/*
 * Sets the cursor of the shown windows and runs the file and folder pickers through FLTK. A picker
 * request goes to the installed hook if there is one, else to the native dialog, whose filter text
 * is first rewritten from the "description|patterns" form. The hook and the last cursor set are
 * shared by all callers behind a mutex, while the toolkit calls are made outside it.
 */
#include "platform/ui/ShellWindows.h"

#include "platform/ui/Application.h"

#include <FL/Fl.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Window.H>

#include <cstdio>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// Lock guards both other fields; it is not recursive, so a function that holds it must not call
// another that takes it.
struct WindowsState {
    std::mutex Lock;
    ChooserHook Chooser;
    ScreenCursor Cursor = ScreenCursor::Default;
};

WindowsState& State() {
    static WindowsState state;
    return state;
}

// True means that a non-empty name was stored in the caller's string; on each false return that
// string is untouched.
bool RealChooser(const ChooserRequest& request, std::string& chosen) {
    if (!Application().DisplayOpen()) return false;
    Fl_Native_File_Chooser chooser;
    int options = Fl_Native_File_Chooser::NO_OPTIONS;
    switch (request.Kind) {
    case ChooserKind::OpenFile: chooser.type(Fl_Native_File_Chooser::BROWSE_FILE); break;
    case ChooserKind::SaveFile:
        chooser.type(Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
        // The overwrite question is opt-in and applies to saving alone; the flag has no effect for
        // the other kinds.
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
    // A folder picker gets no filter, and an empty one is left out, so the dialog then lists files
    // of every kind.
    const std::string filter = ChooserFilter(request.Filter);
    if (request.Kind != ChooserKind::Folder && !filter.empty()) chooser.filter(filter.c_str());
    if (!request.Directory.empty()) chooser.directory(request.Directory.c_str());
    if (!request.FileName.empty()) chooser.preset_file(request.FileName.c_str());
    const int result = chooser.show();
    // A negative result is a failure of the dialog itself and goes to stderr; to the caller it
    // looks like a cancel.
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

void SetScreenCursor(ScreenCursor cursor) {
    {
        std::lock_guard lock(State().Lock);
        // Stored before the display check, so the value can be read back even where there is no
        // window to change.
        State().Cursor = cursor;
    }
    if (!Application().DisplayOpen()) return;
    // This reaches the windows shown at this moment; one that is shown later does not get the
    // cursor from here.
    for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window))
        window->cursor(ToFltk(cursor));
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
        // Working on a copy keeps the hook alive for the whole call, even if another thread
        // replaces it meanwhile.
        hook = State().Chooser;
    }
    return hook ? hook(request, chosen) : RealChooser(request, chosen);
}

void SetChooserHook(ChooserHook hook) {
    std::lock_guard lock(State().Lock);
    State().Chooser = std::move(hook);
}

// Reads the text in pairs, from left to right. In "Logs (*.log;*.txt)|*.log;*.txt" the bracketed
// part is cut from the description, the patterns join to "*.{log,txt}", and the entry is
// "Logs\t*.{log,txt}".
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
        // Without a "|" the rest is a description alone; emptying the filter ends the loop after
        // this round.
        if (bar == std::string_view::npos) {
            filter = {};
        } else {
            filter.remove_prefix(bar + 1);
            const std::size_t next = filter.find('|');
            patterns = filter.substr(0, next);
            // What follows the second "|" is the next description; without one, nothing is left to
            // read.
            filter = next == std::string_view::npos ? std::string_view() : filter.substr(next + 1);
        }
        if (patterns.empty()) continue;
        std::vector<std::string_view> list;
        while (!patterns.empty()) {
            const std::size_t semicolon = patterns.find(';');
            std::string_view one = patterns.substr(0, semicolon);
            if (!one.empty()) list.push_back(one);
            patterns = semicolon == std::string_view::npos ? std::string_view() : patterns.substr(semicolon + 1);
        }
        // Patterns made of semicolons alone, such as ";;", end here and add no entry.
        if (list.empty()) continue;
        std::string pattern;
        // A single pattern needs no braces and is passed on as written, "*.*" included.
        if (list.size() == 1) {
            pattern = list.front();
        } else {
            // "*.a;*.b" is "*.{a,b}" for the chooser; other mixes become one brace list.
            bool sameStem = true;
            // One pattern of another shape is enough to choose the general form: "*.c;core"
            // becomes "{*.c,core}".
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
        if (!result.empty()) result += "\n";
        // A tab parts the name from the pattern and a line break parts the entries, as FLTK's
        // chooser expects.
        result += std::string(description) + "\t" + pattern;
    }
    return result;
}

} // namespace platform
