#pragma once

// The clipboard's text (UTF-8).

#include <string>

void SetClipboardText(const std::string& text);
// Waits up to about a second for the owner of the clipboard; "" when it has no text.
std::string ClipboardText();
