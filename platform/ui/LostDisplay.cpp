#include "platform/ui/LostDisplay.h"

#include <vector>

// The toolkit's record of a shown window (Fl_X).
#define FL_INTERNALS
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
// Xlib's own header for extensions: the display's lock. Last, as it defines min and max.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace {

// FLTK 1.3.8 drops a window's record only by telling the server, and its own windows (the tooltip,
// the file chooser) are not ours to keep: an explicit instantiation may name the private member.
template <class Tag, auto Member> struct MemberAccess {
    friend constexpr auto MemberOf(Tag) { return Member; }
};
struct WindowRecordTag {
    friend constexpr auto MemberOf(WindowRecordTag);
};
template struct MemberAccess<WindowRecordTag, &Fl_Window::i>;

// Reachable for the program's life, so that the leak checker does not count them.
std::vector<void*>& Kept() {
    static std::vector<void*> kept;
    return kept;
}

} // namespace

namespace lost_display {

void RetakeLock(Display* display) {
    LockDisplay(display);
}

void ForgetWindows() {
    std::vector<Fl_X*> records;
    for (Fl_X* record = Fl_X::first; record; record = record->next) records.push_back(record);
    Fl_X::first = nullptr;
    // Releasing a grab tells the server; a grab of a lost connection is only forgotten.
    Fl::grab_ = nullptr;
    for (Fl_X* record : records) {
        WindowRecord(*record->w) = nullptr;
        Kept().push_back(record);
    }
}

void Keep(Fl_Widget* widget) {
    Kept().push_back(widget);
}

Fl_X*& WindowRecord(Fl_Window& window) {
    return window.*MemberOf(WindowRecordTag{});
}

} // namespace lost_display
