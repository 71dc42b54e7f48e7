#include "platform/ui/PaintWindow.h"

#include "platform/ui/FltkBridge.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <chrono>

namespace fltk_bridge {

std::vector<std::uint32_t> ReadWindowPixels(Fl_Window& window, const std::function<void()>& draw, int x, int y,
                                            int width, int height) {
    std::vector<std::uint32_t> result;
    if (width <= 0 || height <= 0 || !window.shown() || x < 0 || y < 0 || x + width > window.w() ||
        y + height > window.h())
        return result;
    Fl::flush();
    std::vector<unsigned char> rgb(std::size_t(width) * height * 3);
    window.make_current();
    Fl_Offscreen offscreen = fl_create_offscreen(window.w(), window.h());
    fl_begin_offscreen(offscreen);
    draw();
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
    const unsigned char* p = s->Top + y * s->Stride + 4 * std::ptrdiff_t(x);
    const int r = s->RedFirst ? 0 : 2, b = 2 - r;
    for (int i = 0; i < w; ++i, p += 4, out += 3) {
        out[0] = p[r];
        out[1] = p[1];
        out[2] = p[b];
    }
}

} // namespace

void DrawPixels(const TDeviceContext& dc, int left, int top, const void* topRow, std::ptrdiff_t stride, int width,
                int height, bool redFirst) {
    if (!topRow || width <= 0 || height <= 0) return;
    TRowSource source{static_cast<const unsigned char*>(topRow), stride, redFirst};
    fl_draw_image(ConvertRow, &source, dc.OriginX + left, dc.OriginY + top, width, height, 3);
}

class TPaintWindow::TWidget : public Fl_Window {
public:
    TWidget(TPaintWindow& owner, int w, int h, const std::string& caption)
        : Fl_Window(w, h), FOwner(owner), FCaption(caption) {
        end();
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
    const int before = FWidget->Painted;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (FWidget->Painted == before || !FWidget->visible_r()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Fl::wait(0.02);
    }
    Fl::flush();
    return true;
}

std::vector<std::uint32_t> TPaintWindow::ReadPixels(int x, int y, int width, int height) {
    return fltk_bridge::ReadWindowPixels(
        *FWidget, [this] { FWidget->DrawContent(); }, x, y, width, height);
}
