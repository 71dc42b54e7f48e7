#pragma once

// The screens of the display, so that a stored window position can be kept
// on a screen that exists. Rectangles exclude Right and Bottom.

#include "platform/os/Geometry.h"

#include <vector>

int ScreenCount();
TRect ScreenBounds(int index);
// The screen without panels and docks.
TRect ScreenWorkArea(int index);
std::vector<TRect> WorkAreas();
// The screen that holds the point, or -1.
int ScreenAt(TPoint point);

// Whether a window manager runs on the display (it frames and places windows).
bool WindowManagerRunning();
// The frame the window manager draws round a normal window, as the thickness
// of each side (Left, Top, Right, Bottom); all 0 without a window manager.
// Asked once; a window that is shown has its own (TForm::FrameExtents).
TRect DefaultFrameExtents();
