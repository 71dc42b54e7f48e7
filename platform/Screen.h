#pragma once

// The screens of the display, so that a stored window position can be kept
// on a screen that exists. Rectangles exclude Right and Bottom.

#include "platform/Geometry.h"

#include <vector>

int ScreenCount();
TRect ScreenBounds(int index);
// The screen without panels and docks.
TRect ScreenWorkArea(int index);
std::vector<TRect> WorkAreas();
// The screen that holds the point, or -1.
int ScreenAt(TPoint point);
