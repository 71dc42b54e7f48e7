/*
 * Masks an edit's text by switching its FLTK input type, and tells the mode from that type.
 */
#include "platform/ui/PasswordEdit.h"

#include "platform/ui/StdControls.h"

#include <FL/Fl_Input.H>

void SetPasswordMode(TEdit& Edit, bool Hidden) {
    auto* Input = static_cast<Fl_Input_*>(Edit.Widget());
    // Flags beside the input type, such as read-only, stay set.
    const int Others = Input->type() & ~FL_INPUT_TYPE;
    Input->type(static_cast<unsigned char>(Others | (Hidden ? FL_SECRET_INPUT : FL_NORMAL_INPUT)));
    Input->redraw();
}

bool PasswordMode(const TEdit& Edit) {
    return static_cast<const Fl_Input_*>(Edit.Widget())->input_type() == FL_SECRET_INPUT;
}
