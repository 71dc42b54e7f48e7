#pragma once

// What the layer does once the X connection is lost, so that neither it nor the toolkit on its
// behalf makes another Xlib call on the dead connection.

typedef struct _XDisplay Display;

namespace lost_display {

// Called from the connection's exit handler, which Xlib calls with the display's lock released:
// the Xlib call that found the loss releases it once more as it returns, so it is taken again
// here and that call returns as after any other failure.
void RetakeLock(Display* display);

// Every window the toolkit has shown becomes one it never showed: its hide, destroy, resize and
// drawing then tell the server nothing. The toolkit's records of them (and GL contexts) are kept,
// not freed, since freeing them would tell the server too.
void ForgetWindows();

// How many windows ForgetWindows took from the toolkit (tests).
int ForgottenWindows();

} // namespace lost_display
