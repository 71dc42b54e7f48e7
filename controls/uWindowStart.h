#pragma once

// The start of a window program: opens the display through the application
// object, routes the base library's main-thread calls (messages from other
// threads) through the window layer's message loop and gives the built-in
// "Minimized" and "Exit" parameters the main form and the application; the
// grid views learn the keyboard's Scroll Lock from it, and the dictionary
// learns this layer's controls. Every window names the program's internal name
// as its class ("Renovo") and the same in small letters as its instance.

// False, after a line on standard error, when there is no display.
bool InitializeWindowApplication();
