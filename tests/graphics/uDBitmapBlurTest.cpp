#include "tests/support/BitmapFixture.h"

#include "base/uMath.h"
#include "graphics/uBlur.h"
#include "graphics/uDBitmap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

// The largest single allocation while counting is on, so a test can show
// that a call asks for no more memory than its bitmap needs.
namespace {
std::atomic<bool> CountingAllocations{false};
std::atomic<std::size_t> LargestAllocation{0};
} // namespace

void* operator new(std::size_t size) {
    if (CountingAllocations && size > LargestAllocation) LargestAllocation = size;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Kept out of line: inlined into a caller, GCC pairs the new expression with
// free and warns of a mismatch that the replaced operators do not have.
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

void Noise(TDBitmap& b, int w, int h, U4 seed) {
    SetRandomSeed(seed);
    b.SetSize(w, h, clNone);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.GetPixelAddr(x, y)->C = U4(Random(0x1000000));
}

TEST(DBitmapBlur, BoxPassWithoutNeighboursCopiesColours) {
    TDBitmap s, d;
    Noise(s, 5, 4, 1);
    d.SetSize(5, 4, clNone);
    TRect r{0, 0, 4, 3};
    d.BoxBlur(&s, r, 1, false, false);
    EXPECT_EQ(Pixels(d), Pixels(s));
}

TEST(DBitmapBlur, BoxCornerAveragesRightAndBelow) {
    TDBitmap s, d;
    FillPixels(s, 2, 2, {0x0000FF, 0x000000, 0x00FF00, 0xFFFFFF});
    d.SetSize(2, 2, clNone);
    TRect r{0, 0, 0, 0};
    d.BoxBlur(&s, r, 1, true, true);
    // Byte 0: (255 + 0 + 0) / 3, byte 1: (0 + 0 + 255) / 3, n = 3.
    EXPECT_EQ(Px(d, 0, 0) & 0xFFFFFF, 0x005555u);
    EXPECT_EQ(Px(d, 1, 1), 0u);
}

TEST(DBitmapBlur, TwoPassesEqualTwoSinglePasses) {
    TDBitmap s, t, d, twice;
    Noise(s, 9, 7, 2);
    t.SetSize(9, 7, clNone);
    d.SetSize(9, 7, clNone);
    twice.SetSize(9, 7, clNone);
    TRect r{1, 1, 7, 5};
    t.FromBitmap(&s);
    t.BoxBlur(&s, r, 1, true, true);
    d.FromBitmap(&t);
    d.BoxBlur(&t, r, 1, true, true);
    twice.FromBitmap(&t);
    twice.BoxBlur(&s, r, 2, true, true);
    EXPECT_EQ(Pixels(twice), Pixels(d));
    // Three passes end in this bitmap as well; a range beyond the bitmaps is cut.
    TRect wide{-5, -5, 50, 50};
    twice.BoxBlur(&s, wide, 3, true, false);
    EXPECT_EQ(twice.Width(), 9);
}

TEST(DBitmapBlur, BoxSkipsTheTransparentColour) {
    TDBitmap s, d;
    FillPixels(s, 3, 1, {0x000000, 0xFF00FF, 0xFFFFFF});
    s.Transparent = true;
    s.TransparentColor = clFuchsia;
    d.SetSize(3, 1, clRed);
    TRect r{0, 0, 2, 0};
    d.BoxBlur(&s, r, 1, true, false);
    EXPECT_EQ(Px(d, 1, 0) & 0xFFFFFF, 0xFF0000u);
    // The skipped pixel is the right neighbour of the first, but no left neighbour of the last.
    EXPECT_EQ(Px(d, 0, 0) & 0xFFFFFF, 0x800080u);
    EXPECT_EQ(Px(d, 2, 0) & 0xFFFFFF, 0x808080u);
}

TEST(DBitmapBlur, DirectionalBlur) {
    TDBitmap s, d;
    Noise(s, 6, 4, 3);
    // Intensity 0 copies the source centred on the larger target.
    d.SetSize(8, 6, clRed);
    TRect all{0, 0, 7, 5};
    d.DirectionalBlur(&s, all, quLow, 0.7, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(Px(d, x + 1, y + 1), Px(s, x, y));
    EXPECT_EQ(Px(d, 0, 0) & 0xFFFFFF, 0xFF0000u);
    // Intensity 2 along +X: the mean of x - 1, x and x + 1.
    d.SetSize(6, 4, clNone);
    TRect inner{1, 0, 4, 3};
    d.DirectionalBlur(&s, inner, quLow, 0, 2);
    for (int y = 0; y < 4; ++y)
        for (int x = 1; x <= 4; ++x)
            for (int i = 0; i < 3; ++i) {
                int sum = 0;
                for (int k = -1; k <= 1; ++k) sum += (Px(s, x + k, y) >> (8 * i)) & 0xFF;
                EXPECT_EQ(int((Px(d, x, y) >> (8 * i)) & 0xFF), int(std::nearbyint(sum / 3.0))) << x << y;
            }
    // The high quality path samples mixed colours; a flat picture stays flat.
    TDBitmap flat, out;
    flat.SetSize(5, 5, clGray);
    out.SetSize(5, 5, clNone);
    TRect mid{2, 2, 2, 2};
    out.DirectionalBlur(&flat, mid, quHigh, 1.0, 1.5);
    EXPECT_EQ(Px(out, 2, 2) & 0xFFFFFF, 0x808080u);
}

TEST(DBitmapBlur, DirectionalBlurOverARangeFarBeyondTheBitmap) {
    TDBitmap s, far, exact;
    Noise(s, 8, 6, 5);
    far.SetSize(8, 6, clRed);
    exact.SetSize(8, 6, clRed);
    TRect huge{-1'000'000'000, -1'000'000'000, 1'000'000'000, 1'000'000'000};
    LargestAllocation = 0;
    CountingAllocations = true;
    EXPECT_NO_THROW(far.DirectionalBlur(&s, huge, quLow, 0.5, 3));
    CountingAllocations = false;
    EXPECT_LE(LargestAllocation.load(), std::size_t(8 * 6) * sizeof(TBlur));
    TRect all{0, 0, 7, 5};
    exact.DirectionalBlur(&s, all, quLow, 0.5, 3);
    EXPECT_EQ(Pixels(far), Pixels(exact));
}

TEST(DBitmapBlur, InterruptStopsAfterTheFirstRow) {
    TDBitmap s, d;
    Noise(s, 4, 3, 4);
    d.SetSize(4, 3, clRed);
    TRect r{0, 0, 3, 2};
    std::vector<int> calls;
    d.DirectionalBlur(&s, r, quLow, 0, 0, [&](int done) {
        calls.push_back(done);
        return true;
    });
    EXPECT_EQ(calls, std::vector<int>{341});
    EXPECT_EQ(Px(d, 0, 0), Px(s, 0, 0));
    EXPECT_EQ(Px(d, 0, 1) & 0xFFFFFF, 0xFF0000u);
    // Per-pixel records: a record array smaller than the range leaves the rest unblurred.
    TBlurArray blur;
    blur.SetSize(1, 1);
    blur.GetAddr(0, 0)->Intensity = 2;
    EXPECT_EQ(blur.GetAddrChecked(1, 0), nullptr);
    d.ApplyDirectionBitmap(&s, r, quLow, blur);
    EXPECT_EQ(Px(d, 3, 2), Px(s, 3, 2));
}

TEST(DBitmapBlur, GaussianBlur) {
    TDBitmap b;
    Noise(b, 12, 10, 5);
    const auto before = Pixels(b);
    TRect all{0, 0, 11, 9};
    b.GBlur(all, 0, true, true);
    b.GBlur(all, 0.00001, true, true);
    EXPECT_EQ(Pixels(b), before);
    // Rows of one colour each: a horizontal pass changes nothing, a vertical one does.
    TDBitmap rows;
    rows.SetSize(8, 8, clNone);
    for (int y = 0; y < 8; ++y) rows.Bar(0, y, 7, y, TColor(y * 30), ef16);
    const auto striped = Pixels(rows);
    for (bool fpu : {false, true}) {
        rows.GBlur(all, 2, true, false, {}, fpu);
        EXPECT_EQ(Pixels(rows), striped);
    }
    rows.GBlur(all, 2, false, true);
    EXPECT_NE(Pixels(rows), striped);
    // With radius 1 the integer kernel's rounded arguments are exact: both paths
    // agree within one step. A flat picture stays flat.
    TDBitmap a, f;
    Noise(a, 20, 20, 6);
    f.FromBitmap(&a);
    TRect r{0, 0, 19, 19};
    a.GBlur(r, 1, true, true, {}, false);
    f.GBlur(r, 1, true, true, {}, true);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            for (int i = 0; i < 3; ++i)
                EXPECT_LE(std::abs(int((Px(a, x, y) >> (8 * i)) & 0xFF) - int((Px(f, x, y) >> (8 * i)) & 0xFF)), 1);
    TDBitmap flat;
    flat.SetSize(9, 9, TColor(0x336699));
    flat.GBlur(TRect{-3, -3, 20, 20}, 3.5, true, true);
    EXPECT_EQ(flat.BmpColorIn(TColor(0x336699)), 81);
    // Progress counts columns and rows; true stops at once.
    int calls = 0;
    flat.GBlur(TRect{0, 0, 8, 8}, 1, true, true, [&](int done) {
        ++calls;
        return done >= 512;
    });
    EXPECT_EQ(calls, 10);
}

} // namespace
