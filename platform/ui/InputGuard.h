#pragma once

// Guards between the window system's events and the toolkit: what the user
// did for one window never reaches another, and a pasted text arrives whole
// and bounded whatever way its owner sends it.

#include <cstddef>
#include <string>

namespace platform {

// The most bytes a text field takes from one paste; a longer text is refused
// with a message and the field keeps what it had.
inline constexpr std::size_t MaxPasteBytes = 64 * 1024;
// The message of a refused paste of Bytes bytes.
std::string PasteTooLongText(std::size_t Bytes);

// Installs the guards on the open display (the application's start does it).
void InstallInputGuards();

// A window closes by itself (a countdown, the end of a run): keys and clicks
// the user made before it went, and in the moment it takes a person to see
// that it went, reach no window, since they were meant for the one that went.
void DiscardPendingInput();
// The time a person needs to see that a window went, in milliseconds.
inline constexpr unsigned InputSettleMs = 500;

} // namespace platform
