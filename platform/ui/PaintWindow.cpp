/*
 * Draws 32-bit pixel pictures into the current FLTK drawable and reads a window's contents back.
 * DrawPixels gives fl_draw_image a callback that makes one RGB row at a time: ConvertRow reorders
 * the channels at normal scale, and ScaledRow blends neighbouring pixels on a scaled display.
 * TPaintWindow draws through its OnPaint handler and counts its draws, which is how ShowAndPaint
 * knows that one has happened. Reading back runs the same handler again into an offscreen buffer.
 */
#include "platform/ui/PaintWindow.h"

#include "platform/ui/DisplayScale.h"
#include "platform/ui/FltkBridge.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace fltk_bridge {

// Draws the content anew and reads that, so windows lying over this one on the screen do not
// matter. The rectangle must be non-empty and lie wholly inside a shown window, otherwise the
// result is empty.
std::vector<std::uint32_t> ReadWindowPixels(Fl_Window& window, const std::function<void()>& draw, int x, int y,
                                            int width, int height) {
    std::vector<std::uint32_t> result;
    if (width <= 0 || height <= 0 || !window.shown() || x < 0 || y < 0 || x + width > window.w() ||
        y + height > window.h())
        return result;
    Fl::flush();
    std::vector<unsigned char> rgb(std::size_t(width) * height * 3);
    window.make_current();
    // As large as the whole window, so that draw and the rectangle to read can use window
    // coordinates unchanged.
    Fl_Offscreen offscreen = fl_create_offscreen(window.w(), window.h());
    fl_begin_offscreen(offscreen);
    draw();
    // Must come before fl_end_offscreen, since fl_read_image reads the current drawable.
    const bool read = fl_read_image(rgb.data(), x, y, width, height) != nullptr;
    fl_end_offscreen();
    fl_delete_offscreen(offscreen);
    if (!read) return result;
    result.resize(std::size_t(width) * height);
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = (std::uint32_t(rgb[3 * i]) << 16) | (std::uint32_t(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
    return result;
}

} // namespace fltk_bridge

namespace {

struct TRowSource {
    const unsigned char* Top;
    std::ptrdiff_t Stride;
    bool RedFirst;
};

// One row part as red, green, blue for fl_draw_image.
void ConvertRow(void* data, int x, int y, int w, unsigned char* out) {
    const auto* s = static_cast<const TRowSource*>(data);
    // The stride is signed, so a negative one walks a picture stored bottom row first.
    const unsigned char* p = s->Top + y * s->Stride + 4 * std::ptrdiff_t(x);
    // Red and blue sit at bytes 0 and 2 in either order, and green stays at 1.
    const int r = s->RedFirst ? 0 : 2, b = 2 - r;
    for (int i = 0; i < w; ++i, p += 4, out += 3) {
        out[0] = p[r];
        out[1] = p[1];
        out[2] = p[b];
    }
}

// Pixels drawn in units on a display with a larger text size: each target
// pixel samples the picture between its four nearest pixels.
struct TScaledSource {
    TRowSource Rows;
    int Width, Height;
    // The target's first pixel and the picture's place, in the window's pixels and units.
    int PixelLeft, PixelTop, UnitLeft, UnitTop;
    double Scale;
};

// Maps the centre of a target pixel to a position between source pixel centres. At scale 2 with
// unitStart 0, pixel 3 gives 3.5 / 2 - 0.5 = 1.25, a quarter of the way from source pixel 1 to 2.
// Pixel 0 would give -0.25 and is clamped to 0. The size must be at least 1.
double SourceCoordinate(int pixel, int unitStart, double scale, int size) {
    const double at = (pixel + 0.5) / scale - unitStart - 0.5;
    return std::clamp(at, 0.0, double(size - 1));
}

void ScaledRow(void* data, int x, int y, int w, unsigned char* out) {
    const auto* s = static_cast<const TScaledSource*>(data);
    const double v = SourceCoordinate(s->PixelTop + y, s->UnitTop, s->Scale, s->Height);
    // On the last row y1 equals y0, so nothing is read past the picture; x1 does the same for
    // columns.
    const int y0 = int(v), y1 = std::min(y0 + 1, s->Height - 1);
    const double fy = v - y0;
    const unsigned char* row0 = s->Rows.Top + y0 * s->Rows.Stride;
    const unsigned char* row1 = s->Rows.Top + y1 * s->Rows.Stride;
    const int r = s->Rows.RedFirst ? 0 : 2, b = 2 - r;
    const int channels[3] = {r, 1, b};
    for (int i = 0; i < w; ++i, out += 3) {
        const double u = SourceCoordinate(s->PixelLeft + x + i, s->UnitLeft, s->Scale, s->Width);
        const int x0 = int(u), x1 = std::min(x0 + 1, s->Width - 1);
        const double fx = u - x0;
        for (int c = 0; c < 3; ++c) {
            const int k = channels[c];
            // Blends along the upper and lower row by fx first, then between the two results by
            // fy.
            const double top = row0[4 * x0 + k] + (row0[4 * x1 + k] - row0[4 * x0 + k]) * fx;
            const double bottom = row1[4 * x0 + k] + (row1[4 * x1 + k] - row1[4 * x0 + k]) * fx;
            out[c] = static_cast<unsigned char>(std::lround(top + (bottom - top) * fy));
        }
    }
}

} // namespace

void DrawPixels(const TDeviceContext& dc, int left, int top, const void* topRow, std::ptrdiff_t stride, int width,
                int height, bool redFirst) {
    if (!topRow || width <= 0 || height <= 0) return;
    // Can live on the stack, because fl_draw_image makes its callbacks before it returns.
    TRowSource source{static_cast<const unsigned char*>(topRow), stride, redFirst};
    if (!platform::Scaled()) {
        fl_draw_image(ConvertRow, &source, dc.OriginX + left, dc.OriginY + top, width, height, 3);
        return;
    }
    // Owner-drawn pictures are made in units; the display shows them magnified.
    const TRect target = platform::RectToPixels({left, top, left + width, top + height});
    if (target.Width() <= 0 || target.Height() <= 0) return;
    // The sampling positions leave out the context's origin, which is added only to the place
    // where the image is drawn.
    TScaledSource scaled{source, width, height, target.Left, target.Top, left, top, platform::DisplayScale()};
    fl_draw_image(ScaledRow, &scaled, dc.OriginX + target.Left, dc.OriginY + target.Top, target.Width(),
                  target.Height(), 3);
}

class TPaintWindow::TWidget : public Fl_Window {
public:
    TWidget(TPaintWindow& owner, int w, int h, const std::string& caption)
        : Fl_Window(w, h), FOwner(owner), FCaption(caption) {
        // An Fl_Window opens itself as the current group when constructed; without this, widgets
        // made later would become its children.
        end();
        // The label keeps only the pointer, so the text has to live in a member of the widget.
        label(FCaption.c_str());
    }
    void draw() override {
        ++Painted;
        DrawContent();
    }
    // The handler's picture into the current drawable.
    void DrawContent() {
        if (!FOwner.OnPaint) {
            Fl_Window::draw();
            return;
        }
        // Exceptions never cross into the toolkit.
        try {
            FOwner.OnPaint(TDeviceContext{0, 0});
        } catch (...) {}
    }
    // Counts draw calls alone; ReadPixels goes through DrawContent and leaves the number as it is.
    int Painted = 0;

private:
    TPaintWindow& FOwner;
    std::string FCaption;
};

TPaintWindow::TPaintWindow(int width, int height, const std::string& caption)
    : FWidget(std::make_unique<TWidget>(*this, width, height, caption)) {}

TPaintWindow::~TPaintWindow() {
    if (FWidget) FWidget->hide();
}

int TPaintWindow::Paints() const {
    return FWidget->Painted;
}

bool TPaintWindow::ShowAndPaint(double timeoutSeconds) {
    FWidget->show();
    FWidget->redraw();
    // Only a draw after this point ends the wait, so a window that had painted earlier must paint
    // again.
    const int before = FWidget->Painted;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (FWidget->Painted == before || !FWidget->visible_r()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // Waits at most 20 ms at a time, so that the timeout is checked even when no events
        // arrive.
        Fl::wait(0.02);
    }
    Fl::flush();
    return true;
}

std::vector<std::uint32_t> TPaintWindow::ReadPixels(int x, int y, int width, int height) {
    return fltk_bridge::ReadWindowPixels(
        *FWidget, [this] { FWidget->DrawContent(); }, x, y, width, height);
}
