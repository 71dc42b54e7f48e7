#pragma once

// For tests: display modes added to the test's own display server, which offers only its own size.
// In platform_ui_testing, which only the tests link.

namespace platform {

// Adds a mode of that size and rate to the primary output; true when it is listed afterwards.
bool AddDisplayMode(unsigned Width, unsigned Height, unsigned RefreshRate);

} // namespace platform
