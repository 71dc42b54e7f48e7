#include "platform/ui/LostDisplay.h"

#include <vector>

// The toolkit's record of a shown window (Fl_X).
#define FL_INTERNALS
#include <FL/Fl.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
// Xlib's own header for extensions: the display's lock. Last, as it defines min and max.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace {

// The toolkit gives no way to drop a window's record without telling the server; an explicit
// instantiation may name private members, which is the standard's way to reach them.
template <class Tag, auto Member> struct MemberAccess {
    friend constexpr auto MemberOf(Tag) { return Member; }
};
struct WindowRecordTag {
    friend constexpr auto MemberOf(WindowRecordTag);
};
struct GlContextTag {
    friend constexpr auto MemberOf(GlContextTag);
};
template struct MemberAccess<WindowRecordTag, &Fl_Window::i>;
template struct MemberAccess<GlContextTag, &Fl_Gl_Window::context_>;

// Reachable for the program's life, so that the leak checker does not count them.
std::vector<void*>& KeptRecords() {
    static std::vector<void*> records;
    return records;
}

int Forgotten = 0;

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
        Fl_Window* window = record->w;
        if (auto* gl = dynamic_cast<Fl_Gl_Window*>(window)) {
            KeptRecords().push_back(gl->*MemberOf(GlContextTag{}));
            gl->*MemberOf(GlContextTag{}) = nullptr;
        }
        window->*MemberOf(WindowRecordTag{}) = nullptr;
        KeptRecords().push_back(record);
        ++Forgotten;
    }
}

int ForgottenWindows() {
    return Forgotten;
}

} // namespace lost_display
