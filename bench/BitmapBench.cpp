// The bitmap's fills, blits, resampling and drawing at 1920 x 1080, set
// against the machine's memset/memcpy of the same buffer (the memory-bandwidth
// limit) and, for fills and blits, against pixman. Work that must read its
// pixels is also set against reading those pixels alone.

#include "graphics/uDBitmap.h"
#include "graphics/uVectorClones.h"
#include "platform/ui/Canvas.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int W = 1920;
constexpr int H = 1080;

// The fixed seed gives the same pixels on every run, so timings stay comparable. The mask clears
// the top byte of each pixel and leaves 24 random colour bits.
void Picture(TDBitmap& b, unsigned seed) {
    b.SetSize(W, H, clNone);
    std::mt19937 random(seed);
    auto* p = reinterpret_cast<U4*>(b.GLData());
    for (std::size_t i = 0; i < std::size_t(W) * H; ++i) p[i] = random() & 0x00FFFFFF;
}

// Counts one full buffer per iteration: 1920 * 1080 * 4 = 8,294,400 bytes.
void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * std::int64_t(W) * H * 4);
}

// The memory-bandwidth limits, on the bitmaps' own buffers so that both sides
// see the same kind of memory.
void Memset(benchmark::State& state) {
    TDBitmap b;
    Picture(b, 1);
    for (auto _ : state) {
        std::memset(b.GLData(), 0x5A, std::size_t(W) * H * 4);
        // Makes the compiler assume that the buffer is read here; without it the repeated stores
        // could be dropped as dead.
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK(Memset);

void Memcpy(benchmark::State& state) {
    TDBitmap d, s;
    Picture(d, 1);
    Picture(s, 2);
    for (auto _ : state) {
        std::memcpy(d.GLData(), s.GLData(), std::size_t(W) * H * 4);
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK(Memcpy);

// Every pixel read once and nothing written: the least a fill that must read
// its pixels, such as one that keeps a transparent colour, can take. Compiled
// as wide as the fills, with many lanes so that the loads set the pace rather
// than one chain of xors.
VECTOR_CLONES_V4 U4 XorAll(const U4* p, std::size_t n) {
    constexpr std::size_t Lanes = 64;
    U4 lane[Lanes] = {};
    std::size_t i = 0;
    // The buffer's 2,073,600 pixels make exactly 32,400 rounds of 64, so the tail loop below has
    // work only for other sizes.
    for (; i + Lanes <= n; i += Lanes)
        for (std::size_t j = 0; j < Lanes; ++j) lane[j] ^= p[i + j];
    U4 r = 0;
    for (; i < n; ++i) r ^= p[i];
    // Xor may be regrouped freely, so folding the lanes gives the same value as one chain over all
    // the pixels.
    for (U4 v : lane) r ^= v;
    return r;
}

void BitmapRead(benchmark::State& state) {
    TDBitmap b;
    Picture(b, 1);
    for (auto _ : state) benchmark::DoNotOptimize(XorAll(reinterpret_cast<const U4*>(b.GLData()), std::size_t(W) * H));
    SetBytes(state);
}
BENCHMARK(BitmapRead);

// The bitmap is not refilled between iterations, so each fill works on the result of the one
// before. In the starting picture any single 24-bit colour is expected only about 0.12 times
// (2,073,600 / 16,777,216), so the transparent case times the test of the pixels rather than the
// skipping of them.
void BarEffect(benchmark::State& state, TEffect effect, bool transparent) {
    TDBitmap b;
    Picture(b, 1);
    b.Transparent = transparent;
    b.TransparentColor = clWhite;
    for (auto _ : state) {
        b.Bar(TColor(0x336699), effect);
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK_CAPTURE(BarEffect, ef16, ef16, false);
BENCHMARK_CAPTURE(BarEffect, ef08, ef08, false);
BENCHMARK_CAPTURE(BarEffect, ef05, ef05, false);
BENCHMARK_CAPTURE(BarEffect, efAdd, efAdd, false);
BENCHMARK_CAPTURE(BarEffect, efNeg, efNeg, false);
BENCHMARK_CAPTURE(BarEffect, ef16Transparent, ef16, true);

// Only the destination changes from one iteration to the next; the source keeps its picture, and
// both have the same size, so the whole buffer is covered.
void BmpEffect(benchmark::State& state, TEffect effect) {
    TDBitmap d, s;
    Picture(d, 1);
    Picture(s, 2);
    for (auto _ : state) {
        d.Bmp(0, 0, &s, effect);
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK_CAPTURE(BmpEffect, ef16, ef16);
BENCHMARK_CAPTURE(BmpEffect, ef08, ef08);

// pixman on the same kind of buffer (x8r8g8b8).
struct PixmanImage {
    // Must stay declared before Image, whose initialiser takes the address of these pixels. pixman
    // does not own them: the destructor body drops the image first, and the vector frees its
    // memory after that.
    std::vector<U4> Pixels = std::vector<U4>(std::size_t(W) * H, 0x00808080);
    pixman_image_t* Image = pixman_image_create_bits(PIXMAN_x8r8g8b8, W, H, Pixels.data(), W * 4);
    ~PixmanImage() { pixman_image_unref(Image); }
};

void PixmanFill(benchmark::State& state) {
    PixmanImage d;
    for (auto _ : state) {
        // The stride here is counted in 32-bit words, hence W, while pixman_image_create_bits
        // above takes it in bytes, hence W * 4.
        pixman_fill(d.Pixels.data(), W, 32, 0, 0, W, H, 0x00336699);
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK(PixmanFill);

// A solid colour at half (or 5/16) opacity over the picture: the blend of ef08 (ef05).
void PixmanSolidOver(benchmark::State& state, U2 alpha) {
    PixmanImage d;
    // OVER expects colours already multiplied by their alpha. For alpha 0x8000 the first channel
    // is 0x3333 * 0x8000 / 0xFFFF = 6553, or 0x1999, half of 0x3333. The largest product in use,
    // 0x9999 * 0x8000, still fits an int.
    pixman_color_t color{U2(0x3333 * alpha / 0xFFFF), U2(0x6666 * alpha / 0xFFFF), U2(0x9999 * alpha / 0xFFFF), alpha};
    pixman_image_t* solid = pixman_image_create_solid_fill(&color);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, d.Image, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(solid);
    SetBytes(state);
}
BENCHMARK_CAPTURE(PixmanSolidOver, half, U2(0x8000));
BENCHMARK_CAPTURE(PixmanSolidOver, fiveSixteenths, U2(0x5000));

void PixmanSolidAdd(benchmark::State& state) {
    PixmanImage d;
    pixman_color_t color{0x3333, 0x6666, 0x9999, 0xFFFF};
    pixman_image_t* solid = pixman_image_create_solid_fill(&color);
    for (auto _ : state) {
        // ADD saturates and the image is not reset: the red channel goes from 0x80 to 0xB3, 0xE6
        // and then stays at 0xFF, so later iterations add to pixels that are partly or wholly
        // saturated.
        pixman_image_composite32(PIXMAN_OP_ADD, solid, nullptr, d.Image, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(solid);
    SetBytes(state);
}
BENCHMARK(PixmanSolidAdd);

void PixmanCopy(benchmark::State& state) {
    PixmanImage d, s;
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s.Image, nullptr, d.Image, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK(PixmanCopy);

// The source at half opacity through a constant mask: the blend of Bmp ef08.
void PixmanBlendHalf(benchmark::State& state) {
    PixmanImage d, s;
    // Only the alpha of the mask counts, so its colour channels can stay zero. The source has no
    // alpha channel and reads as opaque, which leaves the mask alone to set the weight.
    pixman_color_t half{0, 0, 0, 0x8000};
    pixman_image_t* mask = pixman_image_create_solid_fill(&half);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, s.Image, mask, d.Image, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(mask);
    SetBytes(state);
}
BENCHMARK(PixmanBlendHalf);

void ResizeTo(benchmark::State& state, double factor) {
    TDBitmap s, d;
    Picture(s, 3);
    for (auto _ : state) {
        // The factors give 960 x 540 and 2880 x 1620. SetBytes counts the 1920 x 1080 source in
        // both cases, so the reported rate is per source byte, not per byte written.
        d.Resize(U4(W * factor), U4(H * factor), &s);
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK_CAPTURE(ResizeTo, half, 0.5);
BENCHMARK_CAPTURE(ResizeTo, oneAndHalf, 1.5);

void SwapRB(benchmark::State& state) {
    TDBitmap b;
    Picture(b, 4);
    for (auto _ : state) {
        b.SwapRB();
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK(SwapRB);

struct Segment {
    int X1, Y1, X2, Y2;
};

// The fixed seed lets LineFast1000 and LinePixelsRead work on identical lines. The braces matter:
// they evaluate the four calls from left to right, which ties each random number to its
// coordinate. The remainders keep both ends inside the bitmap.
std::vector<Segment> Segments(int count) {
    std::mt19937 random(5);
    std::vector<Segment> r;
    for (int i = 0; i < count; ++i)
        r.push_back({int(random() % W), int(random() % H), int(random() % W), int(random() % H)});
    return r;
}

// Sets no byte count, since the lines touch only scattered pixels; the time of the whole batch of
// 1000 is the result.
void LineFast1000(benchmark::State& state) {
    TDBitmap b;
    Picture(b, 6);
    auto lines = Segments(1000);
    for (auto _ : state) {
        for (const Segment& s : lines) b.LineFast(s.X1, s.Y1, s.X2, s.Y2, clWhite, ef08);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(LineFast1000);

// The pixels of the same lines, read in each line's order from a list made
// beforehand and nothing written: what the lines' scattered cache lines cost
// at the least.
void LinePixelsRead(benchmark::State& state) {
    TDBitmap b;
    Picture(b, 6);
    std::vector<std::ptrdiff_t> pixels;
    for (const Segment& s : Segments(1000)) {
        int x = s.X1, y = s.Y1;
        const int dx = std::abs(s.X2 - x), dy = -std::abs(s.Y2 - y), sx = x < s.X2 ? 1 : -1, sy = y < s.Y2 ? 1 : -1;
        // Bresenham's error term for all directions, with dy kept negative. From (0,0) to (3,1) it
        // starts at 3 - 1 = 2 and visits (0,0), (1,0), (2,1) and (3,1). Both tests below must use
        // the doubled error taken before either step, or the diagonal moves would go wrong.
        int e = dx + dy;
        for (;;) {
            // Stored as an offset from the start of the buffer, so the timed loop does no
            // coordinate arithmetic, only the loads.
            pixels.push_back(b.GetPixelAddr(x, y) - b.GLData());
            if (x == s.X2 && y == s.Y2) break;
            const int e2 = 2 * e;
            if (e2 >= dy) e += dy, x += sx;
            if (e2 <= dx) e += dx, y += sy;
        }
    }
    const auto* p = reinterpret_cast<const U4*>(b.GLData());
    for (auto _ : state) {
        U4 r = 0;
        for (std::ptrdiff_t at : pixels) r += p[at];
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(LinePixelsRead);

void AntialiasedLines100(benchmark::State& state) {
    TDBitmap b;
    Picture(b, 7);
    auto lines = Segments(100);
    for (auto _ : state) {
        // The fractions put the ends between whole coordinates: (10, 20) becomes (10.5, 20.25).
        for (const Segment& s : lines) b.Line(s.X1 + 0.5, s.Y1 + 0.25, s.X2 + 0.5, s.Y2 + 0.25, clWhite, ef16, 1.5);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(AntialiasedLines100);

void TextLines20(benchmark::State& state) {
    TDBitmap b;
    Picture(b, 8);
    TCanvas& c = b.Canvas();
    c.Brush.Style = bsClear;
    c.Font.Color = clBlack;
    c.Font.SetHeight(-13);
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i)
            c.TextOut(10, 10 + 20 * i, "The quick brown fox jumps over the lazy dog 0123456789 times");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(TextLines20);

// Divides the time of each row by that of its limit and, where there is one, its pixman
// counterpart: 3 ms against 2 ms prints 1.50, and lower is better.
void PrintRatios(const TRatioReporter& reporter) {
    auto time = [&](const std::string& name) { return reporter.Time(name); };
    struct Row {
        const char* Name;
        const char* Limit;
        const char* Pixman;
    };
    // The strings must match the registered names, which for captures are function/case. For lines
    // and text, Memset is only a yardstick, the cost of writing the whole buffer once.
    const Row rows[] = {
        {"BarEffect/ef16", "Memset", "PixmanFill"},
        {"BarEffect/ef08", "Memset", "PixmanSolidOver/half"},
        {"BarEffect/ef05", "Memset", "PixmanSolidOver/fiveSixteenths"},
        {"BarEffect/efAdd", "Memset", "PixmanSolidAdd"},
        {"BarEffect/efNeg", "Memset", nullptr},
        {"BarEffect/ef16Transparent", "Memset", nullptr},
        {"BarEffect/ef16Transparent", "BitmapRead", nullptr},
        {"BmpEffect/ef16", "Memcpy", "PixmanCopy"},
        {"BmpEffect/ef08", "Memcpy", "PixmanBlendHalf"},
        {"ResizeTo/half", "Memcpy", nullptr},
        {"ResizeTo/oneAndHalf", "Memcpy", nullptr},
        {"SwapRB", "Memcpy", nullptr},
        {"LineFast1000", "Memset", nullptr},
        {"LineFast1000", "LinePixelsRead", nullptr},
        {"AntialiasedLines100", "Memset", nullptr},
        {"TextLines20", "Memset", nullptr},
    };
    std::printf("\n%-28s %14s %14s\n", "time ratio", "to the limit", "to pixman");
    for (const Row& r : rows) {
        double t = time(r.Name), limit = time(r.Limit), pix = r.Pixman ? time(r.Pixman) : 0.0;
        // A benchmark without a positive time, such as one left out by a filter on the command
        // line, gets no row. A limit without one prints 0.00, and a pixman figure is then omitted.
        if (t <= 0) continue;
        std::printf("%-28s %9.2f (%s)", r.Name, limit > 0 ? t / limit : 0.0, r.Limit);
        if (pix > 0) std::printf(" %9.2f", t / pix);
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv) {
    // Removes the library's own flags from argv, so whatever is left for the next check is unknown
    // and ends the program.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintRatios(reporter);
    return 0;
}
