#pragma once

// The start of a window program: opens the display through the application
// object and routes the base library's main-thread calls (messages from other
// threads) through the window layer's message loop.

// False, after a line on standard error, when there is no display.
bool InitializeWindowApplication();
