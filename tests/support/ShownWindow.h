#pragma once

// The client windows on the display as the window manager sees them, found by title.

#include "platform/ui/ClientWindows.h"

#include <optional>
#include <string>

// The first window with the title of the program named Instance (its WM_CLASS instance; empty
// for any program).
inline std::optional<TClientWindow> ShownWindow(const std::string& Title, const std::string& Instance = "renovo") {
    for (const TClientWindow& W : ClientWindows())
        if (W.Title == Title && (Instance.empty() || W.InstanceName == Instance)) return W;
    return std::nullopt;
}
