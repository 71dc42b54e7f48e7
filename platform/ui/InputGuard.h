#pragma once

// Guards between the window system's events and the toolkit: what the user
// did for one window never reaches another, and a pasted text arrives whole
// and bounded whatever way its owner sends it.

#include <cstddef>

namespace platform {

// The bytes a single line drops at the end of a paste (the blanks of the C locale).
bool IsTrailingBlank(char Byte);

// What the owner of the paste that the toolkit hands on now sent, where the toolkit hands on
// Delivered bytes (its reading of a selection makes each CR LF one LF). A transfer in pieces is
// kept only while its text could fit a field (platform/ui/TextBound.h): the bytes past that are
// counted, and told apart as blanks (which a single line drops) or more.
struct PastedText {
    // The bytes its owner sent.
    std::size_t Bytes = 0;
    // Bytes past what was kept: the whole takes any field above its bound.
    bool Cut = false;
    // Among those bytes more than blanks: the whole takes even a single line above its bound.
    bool TextCut = false;
};
PastedText Pasted(std::size_t Delivered);

// Installs the guards on the open display (the application's start does it).
void InstallInputGuards();

// A window closed by itself (a countdown, the end of a run): keys and clicks
// the user made before it went, and in the moment it takes a person to see
// that it went, reach no window, since they were meant for the one that went.
// Called once the window is hidden: the moment starts when the window system
// has taken it away (its hiding is sent first), in the window system's time,
// which the events carry.
void DiscardPendingInput();
// The time a person needs to see that a window went, in milliseconds.
inline constexpr unsigned InputSettleMs = 500;

} // namespace platform
