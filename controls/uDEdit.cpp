/*
 * Handles one shortcut ahead of the platform edit and shows an input's validity through its
 * colours.
 */
#include "controls/uDEdit.h"

#include "graphics/uColor.h"

TDEdit::TDEdit(TComponent* owner) : TEdit(owner) {
    DoubleBuffered = true;
}

void TDEdit::KeyDown(U2& key, TShiftState shift) {
    // Selecting everything is all Ctrl+A does; OnKeyDown never sees it.
    if (IsSelectAllKey(key, shift))
        SelectAll();
    else
        TEdit::KeyDown(key, shift);
}

void MarkInvalidInput(TControl& control, bool invalid) {
    // Changes a copy, so the font's other attributes stay as they were.
    TFont font = control.Font();
    font.Color = invalid ? clGrayText : clWindowText;
    control.SetFont(font);
    control.SetColor(invalid ? ContrastColor(clGrayText) : clWindow);
}
