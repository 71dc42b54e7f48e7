#pragma once

// What the base library needs of the event loop, which it does not link: its
// repeating calls (the options file's periodic save) run on a timer, its waits
// serve the window, and the watched files are checked each time the
// application is activated.

// Installs all three; the activation check is added once however often this runs.
// The frame's start calls it before it makes the options file.
void InstallEventLoopHooks();
