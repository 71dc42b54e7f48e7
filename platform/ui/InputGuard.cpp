#include "platform/ui/InputGuard.h"

#include "platform/os/FaultPoints.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextBound.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

namespace {

// X times are milliseconds that wrap: compared by their difference.
bool Before(Time a, Time b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b)) < 0;
}

struct FenceState {
    bool Set = false;
    Time Until = 0;
    // The same moment on our clock, for events that carry no time.
    std::chrono::steady_clock::time_point LocalUntil;
    Window Clock = 0;
};

FenceState& Fence() {
    static FenceState state;
    return state;
}

// The server's time now: a property change on a window of our own comes back stamped with it.
// The event is queued before the answer to the sync, so nothing waits on a connection that died;
// then there is no time.
bool ServerTime(Time& now) {
    FenceState& fence = Fence();
    if (!fence.Clock) {
        fence.Clock = XCreateSimpleWindow(fl_display, RootWindow(fl_display, fl_screen), -10, -10, 1, 1, 0, 0, 0);
        XSelectInput(fl_display, fence.Clock, PropertyChangeMask);
    }
    const Atom stamp = XInternAtom(fl_display, "_INPUT_GUARD_TIME", False);
    XChangeProperty(fl_display, fence.Clock, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XSync(fl_display, False);
    if (!Application().DisplayOpen()) return false;
    XEvent event;
    if (!XCheckTypedWindowEvent(fl_display, fence.Clock, PropertyNotify, &event)) return false;
    now = event.xproperty.time;
    return true;
}

bool IsUserInput(const XEvent& event) {
    switch (event.type) {
    case KeyPress:
    case KeyRelease:
    case ButtonPress:
    case ButtonRelease: return true;
    default: return false;
    }
}

const char* InputName(int type) {
    switch (type) {
    case KeyPress: return "key-press";
    case KeyRelease: return "key-release";
    case ButtonPress: return "button-press";
    default: return "button-release";
    }
}

// Input stamped before the fence was meant for a window that has gone. An event
// without a time (CurrentTime, as programs that send events put it) is taken
// as made when it arrives.
bool HeldBack(const XEvent& event) {
    FenceState& fence = Fence();
    if (!fence.Set || !IsUserInput(event)) return false;
    const auto now = std::chrono::steady_clock::now();
    // Long after it, no event can still be from before it (and X times wrap).
    if (now >= fence.LocalUntil + std::chrono::minutes(1)) {
        fence.Set = false;
        return false;
    }
    // Key and button events share the place of their time.
    const Time time = event.xkey.time;
    const bool held =
        time == CurrentTime || fence.Until == CurrentTime ? now < fence.LocalUntil : Before(time, fence.Until);
    RecordForTest(std::string("input ") + InputName(event.type) + " " + std::to_string(time) +
                  (held ? " held" : " passed"));
    return held;
}

// A selection that its owner sends in pieces (the INCR protocol of the
// conventions between clients): the toolkit's own reading of such a transfer
// misreads its size and crashes, so the pieces are taken here and the whole is
// handed to the toolkit as a transfer in one piece. Only what could fit a field
// is kept (CR LF counts once, as the toolkit reads it, and the blanks at its end
// may go); the rest is counted, so that the paste is judged as the whole text
// and a refusal names the size that was sent.
struct IncrementalPaste {
    bool Active = false;
    XSelectionEvent Notify{};
    Atom Type = None;
    std::string Data;
    // The bytes Data makes once the toolkit read it.
    std::size_t ReadBytes = 0;
    std::size_t Total = 0;
    bool Cut = false;
    bool TextCut = false;
    // The transfer handed on, until the toolkit has read it.
    bool HandedOn = false;
};

IncrementalPaste& Paste() {
    static IncrementalPaste paste;
    return paste;
}

// The answer whose text the toolkit reads next, and what its owner sent.
struct AnsweredPaste {
    bool Known = false;
    XSelectionEvent Notify{};
    PastedText Sizes;
};

AnsweredPaste& Answered() {
    static AnsweredPaste answered;
    return answered;
}

Atom IncrAtom() {
    static const Atom atom = XInternAtom(fl_display, "INCR", False);
    return atom;
}

bool IsTransferProperty(const XEvent& event) {
    const IncrementalPaste& paste = Paste();
    return event.type == PropertyNotify && event.xproperty.window == paste.Notify.requestor &&
           event.xproperty.atom == paste.Notify.property;
}

Bool IsTransferPropertyEvent(Display*, XEvent* event, XPointer) {
    return IsTransferProperty(*event) ? True : False;
}

bool SameAnswer(const XSelectionEvent& a, const XSelectionEvent& b) {
    return a.requestor == b.requestor && a.selection == b.selection && a.target == b.target &&
           a.property == b.property && a.time == b.time;
}

// True when the answer starts a transfer in pieces; an answer in one piece is
// noted with its size.
bool StartIncremental(const XEvent& event) {
    const XSelectionEvent& notify = event.xselection;
    if (notify.property == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(fl_display, notify.requestor, notify.property, 0, 0, False, AnyPropertyType, &type, &format,
                           &count, &remaining, &data) != Success)
        return false;
    if (data) XFree(data);
    if (type != IncrAtom()) {
        Answered() = {true, notify, {static_cast<std::size_t>(remaining), false, false}};
        return false;
    }
    IncrementalPaste& paste = Paste();
    paste = {};
    paste.Active = true;
    paste.Notify = notify;
    // The pieces come as changes of the property, which the window must hear of.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(fl_display, notify.requestor, &attributes) &&
        !(attributes.your_event_mask & PropertyChangeMask))
        XSelectInput(fl_display, notify.requestor, attributes.your_event_mask | PropertyChangeMask);
    // Deleting the property asks the owner for the first piece.
    XDeleteProperty(fl_display, notify.requestor, notify.property);
    XFlush(fl_display);
    return true;
}

// Keeps a piece's bytes while the text read so far fits a field; past that, only
// whether more than blanks follow matters.
void Keep(IncrementalPaste& paste, std::string_view piece) {
    paste.Total += piece.size();
    for (std::size_t at = 0; at < piece.size(); ++at) {
        const char byte = piece[at];
        if (!paste.Cut) {
            const bool joins = byte == '\n' && !paste.Data.empty() && paste.Data.back() == '\r';
            const std::size_t read = paste.ReadBytes + (joins ? 0 : 1);
            if (read <= MaxTextBytes) {
                paste.Data += byte;
                paste.ReadBytes = read;
                continue;
            }
            paste.Cut = true;
        }
        if (!IsTrailingBlank(byte)) {
            paste.TextCut = true;
            return;
        }
    }
}

void FinishIncremental() {
    IncrementalPaste& paste = Paste();
    paste.Active = false;
    const XSelectionEvent& notify = paste.Notify;
    const Atom type = paste.Type != None ? paste.Type : XA_STRING;
    constexpr std::size_t piece = 64 * 1024;
    const auto* bytes = reinterpret_cast<const unsigned char*>(paste.Data.data());
    XChangeProperty(fl_display, notify.requestor, notify.property, type, 8, PropModeReplace, bytes,
                    static_cast<int>(std::min(piece, paste.Data.size())));
    for (std::size_t at = piece; at < paste.Data.size(); at += piece)
        XChangeProperty(fl_display, notify.requestor, notify.property, type, 8, PropModeAppend, bytes + at,
                        static_cast<int>(std::min(piece, paste.Data.size() - at)));
    XSync(fl_display, False);
    // Our own writes are no pieces.
    XEvent written;
    while (XCheckIfEvent(fl_display, &written, IsTransferPropertyEvent, nullptr)) {}
    XEvent whole{};
    whole.xselection = notify;
    XPutBackEvent(fl_display, &whole);
    paste.HandedOn = true;
    Answered() = {true, notify, {paste.Total, paste.Cut, paste.TextCut}};
    paste.Data.clear();
    paste.Data.shrink_to_fit();
}

// True when the event belonged to the transfer.
bool TakePiece(const XEvent& event) {
    IncrementalPaste& paste = Paste();
    if (!paste.Active || !IsTransferProperty(event)) return false;
    if (event.xproperty.state != PropertyNewValue) return true;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(fl_display, paste.Notify.requestor, paste.Notify.property, 0, 0x7FFFFFFF / 4, True,
                           AnyPropertyType, &type, &format, &count, &remaining, &data) != Success) {
        paste = {};
        return true;
    }
    const std::size_t bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(format / 8);
    if (data && bytes > 0) {
        if (paste.Type == None) paste.Type = type;
        Keep(paste, std::string_view(reinterpret_cast<const char*>(data), bytes));
    }
    if (data) XFree(data);
    // An empty piece ends the transfer.
    if (bytes == 0) FinishIncremental();
    return true;
}

int Guard(void* native, void*) {
    const XEvent& event = *static_cast<const XEvent*>(native);
    if (HeldBack(event)) return 1;
    if (event.type == SelectionNotify) {
        IncrementalPaste& paste = Paste();
        // A new answer ends a transfer that its owner gave up.
        paste.Active = false;
        // The whole of a transfer in pieces goes on to the toolkit.
        if (paste.HandedOn && SameAnswer(event.xselection, paste.Notify)) {
            paste.HandedOn = false;
            return 0;
        }
        paste.HandedOn = false;
        Answered() = {};
        return StartIncremental(event) ? 1 : 0;
    }
    if (event.type == PropertyNotify && TakePiece(event)) return 1;
    return 0;
}

} // namespace

bool IsTrailingBlank(char Byte) {
    switch (Byte) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r': return true;
    default: return false;
    }
}

PastedText Pasted(std::size_t Delivered) {
    // The toolkit hands on the text of an answer while it handles that answer.
    const AnsweredPaste& answered = Answered();
    if (answered.Known && fl_xevent && fl_xevent->type == SelectionNotify &&
        SameAnswer(fl_xevent->xselection, answered.Notify))
        return answered.Sizes;
    return {Delivered, false, false};
}

void InstallInputGuards() {
    static bool installed = false;
    if (installed || !fl_display) return;
    installed = true;
    Fl::add_system_handler(Guard, nullptr);
}

void DiscardPendingInput() {
    if (!fl_display || !Application().DisplayOpen()) return;
    FenceState& fence = Fence();
    Time now = CurrentTime;
    // Without the server's time, only our own clock judges the events.
    fence.Until = ServerTime(now) ? now + InputSettleMs : CurrentTime;
    fence.LocalUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(InputSettleMs);
    fence.Set = true;
    RecordForTest("input fence " + (fence.Until == CurrentTime ? std::string("none") : std::to_string(now)));
}

} // namespace platform
