/*
 * Routes the select-all key to SelectAll and hands other keys to TMemo.
 */
#include "controls/uDMemo.h"

#include "controls/uDEdit.h"

TDMemo::TDMemo(TComponent* owner) : TMemo(owner) {}

void TDMemo::KeyDown(U2& key, TShiftState shift) {
    if (IsSelectAllKey(key, shift))
        SelectAll();
    else
        TMemo::KeyDown(key, shift);
}
