#pragma once

// Guards between the window system's events and the toolkit: what the user
// did for one window never reaches another, and a pasted text arrives whole
// and bounded whatever way its owner sends it.

#include <cstddef>

namespace platform {

// The whole size of the paste the toolkit hands on now with Delivered bytes: a
// transfer in pieces is read only up to one byte more than any field holds
// (platform/ui/TextBound.h), and this gives what its owner sent.
std::size_t PastedBytes(std::size_t Delivered);

// Installs the guards on the open display (the application's start does it).
void InstallInputGuards();

// A window closes by itself (a countdown, the end of a run): keys and clicks
// the user made before it went, and in the moment it takes a person to see
// that it went, reach no window, since they were meant for the one that went.
void DiscardPendingInput();
// The time a person needs to see that a window went, in milliseconds.
inline constexpr unsigned InputSettleMs = 500;

} // namespace platform
