#pragma once

// The desktop's text size as a scale of the layout. The sizes the program uses
// are units of a 96-dpi display; a desktop set for larger text says so in the
// X resource Xft.dpi (the display's RESOURCE_MANAGER), and the windows are
// meant to show one unit as Xft.dpi / 96 pixels.

#include "platform/os/Geometry.h"

#include <string_view>

namespace platform {

// The resolution at which one unit is one pixel.
inline constexpr double BaseDpi = 96.0;

// The value of "Xft.dpi" in a resource text (one "name: value" a line, as
// RESOURCE_MANAGER holds it); 0 when the text names none, or none that is a
// plain positive number of at most 960.
double XftDpiOf(std::string_view resources);

// Pixels per unit for a resolution: dpi / 96, or 1 for a resolution of 0 or
// below 96 (a layout made for 96 dpi is never shrunk).
double ScaleForDpi(double dpi);

// The display's scale, read when the application opens the display; 1 until
// then and where the display names no Xft.dpi.
double DisplayScale();
void SetDisplayScale(double scale);

// A position or an edge in units as pixels and back, rounded to the nearest. A
// width is best taken as the difference of its edges, so that controls that
// touch in units touch in pixels.
int UnitsToPixels(int units);
int PixelsToUnits(int pixels);
// The fewest units whose pixels hold the given pixels (a measured text).
int PixelsToUnitsCovering(int pixels);
// The pixels of a span of units that starts at start: the difference of its edges.
int SpanToPixels(int start, int length);
TRect RectToPixels(const TRect& units);
TRect RectToUnits(const TRect& pixels);
TPoint PointToUnits(TPoint pixels);
bool Scaled();

} // namespace platform
