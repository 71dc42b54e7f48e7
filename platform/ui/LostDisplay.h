#pragma once

// What the layer does once the X connection is lost, so that neither it nor the toolkit on its
// behalf makes another Xlib call on the dead connection.

typedef struct _XDisplay Display;
class Fl_Widget;
class Fl_Window;
class Fl_X;

namespace lost_display {

// Called from the connection's exit handler, which Xlib calls with the display's lock released:
// the Xlib call that found the loss releases it once more as it returns, so it is taken again
// here and that call returns as after any other failure.
void RetakeLock(Display* display);

// Every window the toolkit has shown becomes one it never showed: its hide, destroy, resize and
// drawing then tell the server nothing. The toolkit's records of them are kept, not freed, since
// freeing them would tell the server too.
void ForgetWindows();

// A widget of ours that is let go after the loss instead of destroyed, since its destructor would
// tell the server (a GL surface destroys its context): kept, never freed.
void Keep(Fl_Widget* widget);

// The toolkit's record of a window (the private member that Fl_X::i reads), which ForgetWindows
// clears; here so that a test can hold it against the toolkit's own accessor.
Fl_X*& WindowRecord(Fl_Window& window);

} // namespace lost_display
