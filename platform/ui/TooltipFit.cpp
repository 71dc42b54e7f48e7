#include "platform/ui/FltkBridge.h"

#include <FL/Fl.H>
#include <FL/Fl_Tooltip.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <string>
#include <vector>

namespace fltk_bridge {

namespace {

// The start of text in at most size bytes, cut at a character's start.
std::string Utf8Prefix(const std::string& text, std::size_t size) {
    if (size >= text.size()) return text;
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
    return text.substr(0, size);
}

} // namespace

// The toolkit wraps a tooltip's lines at its wrap width and moves it onto the
// screen only as a whole: a hint the screen cannot hold keeps the lines that fit
// (a line too long for the screen cut short) and a line saying how many more there are.
std::string FittedTooltip(const std::string& text, Fl_Widget* widget) {
    if (text.empty() || !fl_display) return text;
    int sx = 0, sy = 0, sw = 0, sh = 0;
    Fl_Window* window = widget->top_window();
    if (window && window->shown())
        Fl::screen_xywh(sx, sy, sw, sh, Fl::screen_num(window->x(), window->y()));
    else
        Fl::screen_xywh(sx, sy, sw, sh);
    fl_font(Fl_Tooltip::font(), Fl_Tooltip::size());
    const int row = std::max(fl_height(), 1);
    const int maxWidth = sw - 2 * Fl_Tooltip::margin_width();
    // A row to spare, for the toolkit's offset from the pointer.
    const int maxHeight = sh - 2 * Fl_Tooltip::margin_height() - row;
    if (maxWidth <= 0 || maxHeight < 2 * row) return text;
    auto measure = [&](const std::string& t, int& width) {
        width = Fl_Tooltip::wrap_width();
        int height = 0;
        fl_measure(t.c_str(), width, height, 0);
        return height;
    };
    int width = 0;
    // Texts far beyond any screen are not measured whole.
    constexpr std::size_t MeasuredSize = 64 * 1024;
    if (text.size() <= MeasuredSize && measure(text, width) <= maxHeight && width <= maxWidth) return text;
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // One line takes a quarter of the room at most.
    const int lineHeight = std::max(row, maxHeight / 4);
    constexpr std::size_t LineSize = 4096;
    auto fitLine = [&](const std::string& line) {
        std::string fitted = Utf8Prefix(line, LineSize);
        if (fitted.size() == line.size() && measure(fitted, width) <= lineHeight && width <= maxWidth) return line;
        // The longest start of the line that fits, with an ellipsis.
        std::size_t low = 0, high = fitted.size();
        while (low < high) {
            const std::size_t mid = (low + high + 1) / 2;
            if (measure(Utf8Prefix(fitted, mid) + "\u2026", width) <= lineHeight && width <= maxWidth)
                low = mid;
            else
                high = mid - 1;
        }
        return Utf8Prefix(fitted, low) + "\u2026";
    };
    auto moreLine = [](std::size_t more) {
        return "\u2026 and " + std::to_string(more) + (more == 1 ? " more line." : " more lines.");
    };
    std::string result;
    int used = row; // the line that says how many more
    std::size_t kept = 0;
    for (; kept < lines.size(); ++kept) {
        const std::string line = fitLine(lines[kept]);
        const int height = std::max(measure(line.empty() ? std::string(" ") : line, width), row);
        if (used + height > maxHeight) break;
        used += height;
        if (kept > 0) result += '\n';
        result += line;
    }
    if (kept < lines.size()) result += (kept > 0 ? "\n" : "") + moreLine(lines.size() - kept);
    return result;
}

} // namespace fltk_bridge
