#pragma once

// The clipboard's text (UTF-8).

#include <string>

void SetClipboardText(const std::string& text);
// The selection's text, which a middle click pastes (the window system's primary selection).
void SetSelectionText(const std::string& text);
// Waits up to about a second for the owner of the clipboard; "" when it has no text.
std::string ClipboardText();
