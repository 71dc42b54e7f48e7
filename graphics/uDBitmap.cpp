/*
 * Owns a bitmap's 32-bit pixel block and keeps what depends on it in step. Allocate is where the
 * block, the size and the row stride change; it then resets the clip window and rebinds the
 * canvas, which points straight into the pixels. Rows lie bottom-up in memory, so FGLData marks
 * the start of the block and FData the top row in its last place. The canvas and graphics objects
 * are made only on demand. The remaining methods work on pixels in place, converting colours to
 * the stored byte order first.
 */
#include "graphics/uDBitmap.h"

#include "base/uMath.h"
#include "base/uMsg.h"
#include "platform/os/LargeBlocks.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/PaintWindow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

int PixelFormatBits(TPixelFormat format) {
    switch (format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    default: return 32;
    }
}

// The block's size travels with the deleter because ReleaseBlock needs it along with the address.
void TDBitmap::FreePixels::operator()(U1* p) const {
    platform::ReleaseBlock(p, Size);
}

TDBitmap::TDBitmap() {
    Init(clNone);
}

TDBitmap::TDBitmap(const TFileName& fileName) : TDBitmap() {
    LoadFromFile(fileName);
}

TDBitmap::~TDBitmap() = default;

void TDBitmap::Init(TColor initialColor) {
    FInitialColor = initialColor;
    // A canvas created later takes the same colour from FInitialColor.
    if (FCanvas) FCanvas->Brush = {initialColor, bsSolid};
}

U4 TDBitmap::WidthToByte() const {
    // The row length in PixelFormat, padded to four bytes: 3 pixels of 24 bits take 12. The block
    // in memory uses FByteX, four bytes a pixel, whatever the format.
    U8 bits = U8(std::max(FWidth, 0)) * U8(PixelFormatBits(PixelFormat()));
    return static_cast<U4>(((bits + 31) & ~U8(31)) / 8);
}

U4 TDBitmap::DataSize() const {
    // Allocate refuses blocks of 4 GB or more, so this product fits in 32 bits.
    return U4(FByteX) * U4(std::max(FHeight, 0));
}

void TDBitmap::SetSize(int newWidth, int newHeight, TColor initialColor) {
    Allocate(newWidth, newHeight, initialColor, true);
}

// With fill false the new pixels are left unset, and the caller must write every one of them.
void TDBitmap::Allocate(int newWidth, int newHeight, TColor initialColor, bool fill) {
    // These limits also keep width * 4 * height well within 64 bits.
    int w = std::clamp(newWidth, 0, 0x20000000);
    int h = std::clamp(newHeight, 0, 0x40000000);
    // A picture with no pixels has no rows and no columns either: loops over
    // either side must not run for a size that holds nothing.
    if (w == 0 || h == 0) w = h = 0;
    // The same size keeps the block and its pixels: nothing is cleared, and initialColor is
    // ignored.
    if (w == FWidth && h == FHeight) return;
    Init(initialColor);
    // The old block goes before the new one is requested, so the two never need memory together.
    FPixels.reset();
    FData = nullptr;
    FGLData = nullptr;
    FWidth = w;
    FHeight = h;
    FByteX = 0;
    try {
        U8 byteX = U8(w) * 4;
        U8 size = byteX * U8(h);
        // DataSize is 32-bit and rows are addressed with a signed stride.
        if (size >= (U8(1) << 32) || byteX > U8(std::numeric_limits<int>::max()))
            throw std::length_error("bitmap of " + std::to_string(w) + " x " + std::to_string(h) +
                                    " pixels is too large");
        FByteX = static_cast<int>(byteX);
        if (size > 0) {
            void* p = platform::AllocateBlock(std::size_t(size));
            if (!p) throw std::bad_alloc();
            FPixels = decltype(FPixels)(static_cast<U1*>(p), FreePixels{std::size_t(size)});
            FGLData = reinterpret_cast<PPixel>(p);
            // For 10 x 5 pixels a row is 40 bytes and the block 200, so the top row starts at byte
            // 160.
            FData = reinterpret_cast<PPixel>(FPixels.get() + (size - byteX));
            TRGBA c{};
            // clNone leaves c at zero, so a filled bitmap starts out black.
            if (initialColor != clNone) c = ColorToRGBStack(initialColor);
            if (fill && c.C == 0)
                std::memset(p, 0, size);
            else if (fill)
                std::fill_n(reinterpret_cast<U4*>(p), size / 4, c.C);
        }
    } catch (const std::exception& e) {
        // Never keep a size without pixels: an empty bitmap is safe to draw on.
        FPixels.reset();
        FData = FGLData = nullptr;
        FWidth = FHeight = FByteX = 0;
        // The failure is logged, not passed on: a caller learns of it by finding the bitmap empty.
        LogException(e, "TDBitmap");
    }
    SetFullRect();
    PixelsChanged();
}

// Must run after the block changes, since a bound canvas would go on drawing into the released
// one. The stride is negative because lower rows lie earlier in memory.
void TDBitmap::PixelsChanged() {
    if (!FCanvas) return;
    if (Empty())
        FCanvas->Unbind();
    else
        FCanvas->Bind(FData, -FByteX, FWidth, FHeight);
}

TCanvas& TDBitmap::Canvas() {
    if (!FCanvas) {
        FCanvas = std::make_unique<TCanvas>();
        FCanvas->Brush = {FInitialColor, bsSolid};
        // Binds the new canvas to pixels that were allocated before it existed.
        PixelsChanged();
    }
    return *FCanvas;
}

void TDBitmap::PrepareGraphics() {
    TCanvas& canvas = Canvas();
    // The graphics object belongs to one canvas handle; GHandle remembers which, and a different
    // handle calls for a new object.
    if (FGraphics && canvas.Handle() == GHandle) return;
    FGraphics = std::make_unique<TGPGraphics>(canvas);
    GHandle = canvas.Handle();
}

TGPGraphics& TDBitmap::GPGraphic() {
    PrepareGraphics();
    return *FGraphics;
}

// Both ends of the window are inclusive. An empty bitmap gets a maximum of -1, below the minimum,
// so loops over it do not run.
void TDBitmap::SetFullRect() {
    GraphMinX = 0;
    GraphMinY = 0;
    GraphMaxX = FWidth - 1;
    GraphMaxY = FHeight - 1;
}

void TDBitmap::SetRect(int xMin, int yMin, int xMax, int yMax) {
    auto limit = [](int lo, int v, int hi) { return lo > v ? lo : (v > hi ? hi : v); };
    GraphMinX = limit(0, xMin, FWidth - 1);
    // Limited from the minimum just set, so a reversed range shrinks to one column: 50 to 20 in a
    // bitmap 100 wide becomes 50 to 50.
    GraphMaxX = limit(GraphMinX, xMax, FWidth - 1);
    GraphMinY = limit(0, yMin, FHeight - 1);
    GraphMaxY = limit(GraphMinY, yMax, FHeight - 1);
}

// Unlike SetRect, a rectangle wholly outside the bitmap leaves a minimum above its maximum, an
// empty window.
void TDBitmap::SetCutWindow(const TRect& r) {
    // Drawing tests the clip window only, so it never reaches past the pixels.
    GraphMinX = std::max(r.Left, 0);
    GraphMinY = std::max(r.Top, 0);
    GraphMaxX = std::min(r.Right, FWidth - 1);
    GraphMaxY = std::min(r.Bottom, FHeight - 1);
}

// Gives red in R, or in B when ChangeRB is set. ColorToRGBStack gives the opposite order, the one
// stored in the pixels, and is the one to use for comparing with them.
TRGBA TDBitmap::ColorToRGB(TColor c) const {
    auto v = static_cast<U4>(::ColorToRGB(c)) & 0xFFFFFF;
    TRGBA r;
    r.C = v;
    if (ChangeRB) std::swap(r.R, r.B);
    return r;
}

TRGBA TDBitmap::ColorToRGBStack(TColor c) const {
    auto v = static_cast<U4>(::ColorToRGB(c)) & 0xFFFFFF;
    TRGBA r;
    r.C = v;
    if (!ChangeRB) std::swap(r.R, r.B);
    return r;
}

namespace {

// Calls f(row start, row end) for the rows yMin..yMax (whole rows).
template <class F> void ForRows(const TDBitmap& b, int yMin, int yMax, F f) {
    // The row limits are cut to the bitmap here, so callers may pass the clip window as it is. The
    // columns of that window play no part.
    if (b.Empty()) return;
    yMin = std::max(yMin, 0);
    yMax = std::min(yMax, b.Height() - 1);
    for (int y = yMin; y <= yMax; ++y) {
        PPixel p = b.GetPixelAddr(0, y);
        f(p, p + b.Width());
    }
}

} // namespace

void TDBitmap::SwapRB() {
    ForRows(*this, GraphMinY, GraphMaxY, [](PPixel p, PPixel end) {
        auto* v = reinterpret_cast<U4*>(p);
        const std::size_t n = std::size_t(end - p);
        for (std::size_t i = 0; i < n; ++i) {
            U4 c = v[i];
            // Exchanges the first and third bytes and keeps the other two; a second call restores
            // the row.
            v[i] = (c & 0xFF00FF00u) | ((c >> 16) & 0xFF) | ((c & 0xFF) << 16);
        }
    });
}

void TDBitmap::Neg() {
    ForRows(*this, GraphMinY, GraphMaxY, [](PPixel p, PPixel end) {
        // Inverts the three colour bytes and leaves the fourth alone.
        for (; p < end; ++p) p->C ^= 0x00FFFFFFu;
    });
}

void TDBitmap::Sample(int width, int height) {
    SetSize(width, height, clRed);
    Border(0, 0, FWidth - 1, FHeight - 1, clWhite, clBlack, 2, ef16);
    Line(0, 0, FWidth - 1, FHeight - 1, clBlue, ef16);
    Line(FWidth - 1, 0, 0, FHeight - 1, clGreen, ef16);
}

void TDBitmap::GLSetSize() {
    int w = FWidth, h = FHeight;
    if (HalveToFit(w, h, 1024, 1024) && w > 0 && h > 0) Resize(U4(w), U4(h), nullptr);
    // Done after any shrinking, so fewer pixels need swapping. Each further call swaps them back.
    SwapRB();
}

int TDBitmap::BmpColorIn(TColor c) const {
    if (Empty()) return 0;
    U4 key = ColorToRGBStack(c).C;
    int count = 0;
    ForRows(*this, 0, FHeight - 1, [&](PPixel p, PPixel end) {
        // The key's fourth byte is zero, so the pixel's is masked off before comparing.
        for (; p < end; ++p) count += (p->C & 0xFFFFFF) == key;
    });
    return count;
}

TColor TDBitmap::GuessTransparentColor() const {
    // With a side of one pixel the corners coincide and would vote twice.
    if (FWidth <= 1 || FHeight <= 1) return clNone;
    struct Entry {
        U4 Pixel;
        int Count;
    };
    // Twelve entries are enough: four corners and two rounds of four neighbours, even if all
    // differ.
    Entry table[12];
    int used = 0;
    auto add = [&](int x, int y) {
        // Only the three colour bytes: the fourth byte is no part of the colour.
        U4 v = GetPixelAddr(x, y)->C & 0xFFFFFF;
        for (int i = 0; i < used; ++i)
            if (table[i].Pixel == v) {
                ++table[i].Count;
                return;
            }
        table[used++] = {v, 1};
    };
    auto pick = [&]() -> TColor {
        int best = 0;
        TColor result = clNone;
        for (int i = 0; i < used; ++i) {
            // A tie for the lead gives no answer unless a later colour beats it: votes of 2, 1, 1
            // pick the first colour, 2 and 2 pick none.
            if (table[i].Count == best)
                result = clNone;
            else if (table[i].Count > best) {
                best = table[i].Count;
                U4 v = table[i].Pixel;
                // Stored pixels have blue in the low byte and TColor has red there, so the two are
                // exchanged.
                result = static_cast<TColor>((v & 0xFF00) | ((v >> 16) & 0xFF) | ((v & 0xFF) << 16));
            }
        }
        return result;
    };
    int w = FWidth, h = FHeight;
    add(0, 0);
    add(w - 1, 0);
    add(w - 1, h - 1);
    add(0, h - 1);
    // In a side of two pixels the neighbours sampled next would be the corners again.
    if (w < 3 || h < 3) return pick();
    add(0, h - 2);
    add(w - 1, h - 2);
    add(w - 2, 0);
    add(w - 2, h - 1);
    TColor c = pick();
    if (c != clNone) return c;
    // The second round is added to the earlier votes and serves to break a tie.
    add(0, 1);
    add(w - 1, 1);
    add(1, 0);
    add(1, h - 1);
    return pick();
}

void TDBitmap::TryTransparent() {
    TransparentColor = GuessTransparentColor();
    Transparent = TransparentColor != clNone;
}

std::unique_ptr<TDBitmap> TDBitmap::GetBitmap(const TRect& range) {
    auto b = std::make_unique<TDBitmap>();
    // Both edges belong to the range, so 2 to 5 is four columns. The 64-bit arithmetic keeps
    // extreme edges from overflowing, and a reversed range ends as an empty bitmap.
    S8 w = S8(range.Right) - range.Left + 1, h = S8(range.Bottom) - range.Top + 1;
    b->SetSize(static_cast<int>(std::clamp<S8>(w, 0, 0x7FFFFFFF)), static_cast<int>(std::clamp<S8>(h, 0, 0x7FFFFFFF)),
               clNone);
    b->Transparent = Transparent;
    b->TransparentColor = TransparentColor;
    b->Bmp(0, 0, this, range.Left, range.Top, range.Right, range.Bottom, ef16);
    return b;
}

void TDBitmap::GetDirtyImage(TRect& r) const {
    // Starts as a reversed box that any found pixel shrinks into shape; if every pixel matches the
    // key, it is returned like this.
    r = {FWidth, FHeight, -1, -1};
    if (Empty()) return;
    U4 key = ColorToRGBStack(TransparentColor).C;
    // Rows first (the memory order), then the box follows from the extremes.
    for (int y = 0; y < FHeight; ++y) {
        PPixel p = GetPixelAddr(0, y);
        int first = -1, last = -1;
        for (int x = 0; x < FWidth; ++x)
            if (p[x].C != key) {
                if (first < 0) first = x;
                last = x;
            }
        if (first < 0) continue;
        r.Left = std::min(r.Left, first);
        r.Right = std::max(r.Right, last);
        r.Top = std::min(r.Top, y);
        // Rows are visited downwards, so the latest one found is always the lowest.
        r.Bottom = y;
    }
}

void TDBitmap::DrawToDC(const TDeviceContext& dc, int left, int top) const {
    if (Empty()) return;
    // Passes the top row and a negative stride, as the canvas binding does.
    DrawPixels(dc, left, top, FData, -std::ptrdiff_t(FByteX), FWidth, FHeight, ChangeRB);
}
