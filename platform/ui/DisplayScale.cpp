/*
 * Turns X resource text into a scale factor and converts positions, edges and rectangles between
 * layout units and display pixels with it. XftDpiOf finds the resolution, ScaleForDpi makes a
 * factor of it, and SetDisplayScale stores a factor in one shared value that the conversions read
 * at each call. Values converted before the scale is set are not adjusted afterwards.
 */
#include "platform/ui/DisplayScale.h"

#include <charconv>
#include <cmath>

namespace platform {

namespace {

constexpr double MaxDpi = 960.0;

double& Scale() {
    static double scale = 1.0;
    return scale;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

} // namespace

double XftDpiOf(std::string_view resources) {
    double found = 0;
    while (!resources.empty()) {
        const std::size_t end = resources.find('\n');
        const std::string_view line = resources.substr(0, end);
        resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || Trimmed(line.substr(0, colon)) != "Xft.dpi") continue;
        const std::string_view value = Trimmed(line.substr(colon + 1));
        double dpi = 0;
        const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), dpi);
        // The last entry wins, as in the resource database.
        found = error == std::errc{} && rest == value.data() + value.size() && dpi > 0 && dpi <= MaxDpi ? dpi : 0;
    }
    return found;
}

double ScaleForDpi(double dpi) {
    return dpi > BaseDpi ? dpi / BaseDpi : 1.0;
}

double DisplayScale() {
    return Scale();
}

void SetDisplayScale(double scale) {
    // Zero, negative, infinite and NaN factors become 1, so the divisions by the scale always have
    // a positive divisor.
    Scale() = scale > 0 && std::isfinite(scale) ? scale : 1.0;
}

int UnitsToPixels(int units) {
    return static_cast<int>(std::lround(units * Scale()));
}

int PixelsToUnits(int pixels) {
    return static_cast<int>(std::lround(pixels / Scale()));
}

int PixelsToUnitsCovering(int pixels) {
    // Rounding up can overshoot: at scale 1.5, 11 pixels give 8 units, but 7 units already round
    // to 11 pixels, so the loop steps back to 7.
    int units = static_cast<int>(std::ceil(pixels / Scale()));
    while (units > 0 && UnitsToPixels(units - 1) >= pixels) --units;
    return units;
}

int SpanToPixels(int start, int length) {
    // The result depends on the start: at scale 1.5 one unit is 2 pixels from 0 but 1 pixel from
    // 1.
    return UnitsToPixels(start + length) - UnitsToPixels(start);
}

TRect RectToPixels(const TRect& units) {
    return {UnitsToPixels(units.Left), UnitsToPixels(units.Top), UnitsToPixels(units.Right),
            UnitsToPixels(units.Bottom)};
}

TRect RectToUnits(const TRect& pixels) {
    return {PixelsToUnits(pixels.Left), PixelsToUnits(pixels.Top), PixelsToUnits(pixels.Right),
            PixelsToUnits(pixels.Bottom)};
}

TPoint PointToUnits(TPoint pixels) {
    return {PixelsToUnits(pixels.X), PixelsToUnits(pixels.Y)};
}

bool Scaled() {
    return Scale() != 1.0;
}

} // namespace platform
