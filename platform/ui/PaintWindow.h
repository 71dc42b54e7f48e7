#pragma once

// Painting 32-bit pixel buffers into windows. A paint handler gets a
// TDeviceContext for the window being drawn; DrawPixels copies pixels to it.
// TPaintWindow is a plain top-level window that paints through a handler and
// can read its pixels back from the display.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The window being drawn, valid inside its paint handler only. Positions
// given to DrawPixels are relative to the origin.
struct TDeviceContext {
    int OriginX = 0;
    int OriginY = 0;
};

// Copies width x height pixels (blue, green, red and a fourth byte each, or
// red first when redFirst; row y at topRow + y * stride bytes) to (left, top).
// The picture and its place are in units: on a display with a larger text
// size it covers the pixels of that span, magnified.
void DrawPixels(const TDeviceContext& dc, int left, int top, const void* topRow, std::ptrdiff_t stride, int width,
                int height, bool redFirst);

class TPaintWindow {
public:
    // Needs an open display (Application().Initialize()).
    TPaintWindow(int width, int height, const std::string& caption);
    ~TPaintWindow();
    TPaintWindow(const TPaintWindow&) = delete;
    TPaintWindow& operator=(const TPaintWindow&) = delete;

    std::function<void(const TDeviceContext&)> OnPaint;

    // Shows the window and handles events until it has painted at least once
    // (at most timeoutSeconds); false when it did not paint in time.
    bool ShowAndPaint(double timeoutSeconds = 5.0);
    // The client pixels as $00RRGGBB, rows from the top; empty when they cannot be read.
    std::vector<std::uint32_t> ReadPixels(int x, int y, int width, int height);
    int Paints() const;

private:
    class TWidget;
    std::unique_ptr<TWidget> FWidget;
};
