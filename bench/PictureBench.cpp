// Picture files of 4000 x 3000 pixels and blurs of 1024 x 768 pixels: our
// readers, writers and blurs against the libraries' own command-line programs
// (djpeg, cjpeg, pngtopnm, pnmtopng) and ImageMagick's convert on the same files.
// The programs' times include their start and their file writing (to /dev/null
// where they write to standard output); ours load from and save to files too.
// Prints each of our times as a ratio to the program's time.

#include <benchmark/benchmark.h>

#include "base/uMath.h"
#include "graphics/TGAImage.h"
#include "graphics/uBlur.h"
#include "graphics/uDBitmap.h"
#include "platform/os/LargeBlocks.h"
#include "platform/os/ProcessSpawn.h"

#include <jpeglib.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "picture-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return pattern + "/";
    }();
    return folder;
}

// A photo-like picture: smooth colour runs with noise, so the coders have work.
void MakePicture(TDBitmap& b, int w, int h) {
    SetRandomSeed(12345);
    b.SetSize(w, h, clNone);
    b.GenerateRGB(gfTriaHorz, {clRed, clGreen, clBlue, clSilver}, ef16);
    b.GenerateRGB(gfSpecVert, {clBlack, clWhite, clBlack, clWhite}, ef06);
    b.GenerateRGB(gfRandom, {TColor(0x404040), clBlack, clBlack, clBlack}, ef03);
}

void WriteBytes(const std::string& name, const std::vector<U1>& bytes) {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// A run-length encoded TGA (type 10) of the picture, packets within rows.
std::vector<U1> RleTga(const TDBitmap& b) {
    std::vector<U1> out(18, 0);
    out[2] = 10;
    out[12] = U1(b.Width()), out[13] = U1(b.Width() >> 8), out[14] = U1(b.Height()), out[15] = U1(b.Height() >> 8);
    out[16] = 24;
    for (int y = b.Height() - 1; y >= 0; --y) {
        const TRGBA* p = b.GetPixelAddr(0, y);
        for (int x = 0; x < b.Width();) {
            int run = 1;
            while (x + run < b.Width() && run < 128 && (p[x + run].C & 0xFFFFFF) == (p[x].C & 0xFFFFFF)) ++run;
            if (run > 1) {
                out.insert(out.end(), {U1(0x80 | (run - 1)), p[x].R, p[x].G, p[x].B});
                x += run;
                continue;
            }
            int raw = 1;
            while (x + raw < b.Width() && raw < 128 && (p[x + raw].C & 0xFFFFFF) != (p[x + raw - 1].C & 0xFFFFFF))
                ++raw;
            out.push_back(U1(raw - 1));
            for (int i = 0; i < raw; ++i) out.insert(out.end(), {p[x + i].R, p[x + i].G, p[x + i].B});
            x += raw;
        }
    }
    return out;
}

// The bitmap of the big picture, 4000 x 3000 pixels.
constexpr std::size_t BigBitmapBytes = std::size_t(4000) * 3000 * 4;

// The big picture in every file kind the benchmarks read.
const TDBitmap& BigPicture() {
    static const TDBitmap* picture = [] {
        auto* b = new TDBitmap;
        MakePicture(*b, 4000, 3000);
        for (const char* ext : {"png", "jpg", "ppm"}) {
            std::vector<U1> bytes;
            b->SaveToStream(bytes, ext, 90);
            WriteBytes(Folder() + "big." + ext, bytes);
        }
        WriteBytes(Folder() + "big.tga", RleTga(*b));
        // P3: decimal text samples.
        std::string text = "P3\n4000 3000\n255\n";
        text.reserve(std::size_t(4000) * 3000 * 12 + 32);
        for (int y = 0; y < 3000; ++y) {
            const TRGBA* p = b->GetPixelAddr(0, y);
            for (int x = 0; x < 4000; ++x) {
                text += std::to_string(p[x].B) + ' ' + std::to_string(p[x].G) + ' ' + std::to_string(p[x].R);
                text += (x % 5 == 4) ? '\n' : ' ';
            }
        }
        std::ofstream(Folder() + "p3.ppm", std::ios::binary) << text;
        return b;
    }();
    return *picture;
}

const TDBitmap& BlurPicture() {
    static const TDBitmap* picture = [] {
        auto* b = new TDBitmap;
        MakePicture(*b, 1024, 768);
        std::vector<U1> bytes;
        b->SaveToStream(bytes, "ppm", 90);
        WriteBytes(Folder() + "blur.ppm", bytes);
        return b;
    }();
    return *picture;
}

void Run(benchmark::State& state, const std::vector<std::string>& arguments) {
    for (auto _ : state) {
        platform::ChildProcess child;
        if (child.Start(arguments, Folder()) != 0) {
            state.SkipWithError(("cannot start " + arguments[0]).c_str());
            return;
        }
        platform::ProcessExit exit = child.Wait();
        if (!exit.Ok || exit.Signaled || exit.ExitCode != 0) {
            state.SkipWithError((arguments[0] + " failed").c_str());
            return;
        }
    }
}

void Load(benchmark::State& state, const char* name) {
    BigPicture();
    TDBitmap b;
    for (auto _ : state)
        if (!b.LoadFromFileEx(Folder() + name)) state.SkipWithError("load failed");
}

void Save(benchmark::State& state, const char* name) {
    const TDBitmap& b = BigPicture();
    for (auto _ : state) {
        TFileName file = Folder() + "out-" + name;
        int quality = -90;
        if (!const_cast<TDBitmap&>(b).SaveToFileEx(file, quality)) state.SkipWithError("save failed");
    }
}

// The programs' own forms of the same work.
void Tool(benchmark::State& state, std::vector<std::string> arguments) {
    BigPicture();
    Run(state, arguments);
}

void Blur(benchmark::State& state, int kind) {
    const TDBitmap& source = BlurPicture();
    TDBitmap d;
    d.FromBitmap(&source);
    TRect range{0, 0, 1023, 767};
    for (auto _ : state) {
        switch (kind) {
        case 0: d.BoxBlur(&source, range, 1, true, true); break;
        case 1: d.DirectionalBlur(&source, range, quLow, 0, 8); break;
        default: d.GBlurTo(&d, range, 2, true, true); break;
        }
    }
}

void MagickBlur(benchmark::State& state, std::vector<std::string> operation) {
    BlurPicture();
    std::vector<std::string> arguments{"/usr/bin/convert", "blur.ppm"};
    arguments.insert(arguments.end(), operation.begin(), operation.end());
    arguments.push_back("blur-out.ppm");
    Run(state, arguments);
}

// A progressive JPEG of 16 x 16 colour pixels in 1,000 scans, each coefficient
// of each component sent bit by bit, whose frame then claims 16384 x 16384
// pixels: 75 KB whose every scan passes over all the blocks it names.
const std::string& ManyScansJpeg() {
    static const std::string name = [] {
        TDBitmap b;
        MakePicture(b, 16, 16);
        std::vector<jpeg_scan_info> scans;
        auto scan = [&](int components, int component, int from, int to, int high, int low) {
            jpeg_scan_info s{};
            s.comps_in_scan = components;
            for (int c = 0; c < components; ++c) s.component_index[c] = component + c;
            s.Ss = from, s.Se = to, s.Ah = high, s.Al = low;
            scans.push_back(s);
        };
        scan(3, 0, 0, 0, 0, 0);
        for (int k = 1; k < 64 && scans.size() < 1000; ++k)
            for (int c = 0; c < 3 && scans.size() < 1000; ++c) {
                scan(1, c, k, k, 0, 10);
                for (int bit = 10; bit > 0 && scans.size() < 1000; --bit) scan(1, c, k, k, bit, bit - 1);
            }
        jpeg_compress_struct info{};
        jpeg_error_mgr errors{};
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        unsigned char* data = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&info, &data, &size);
        info.image_width = info.image_height = 16;
        info.input_components = 4;
        info.in_color_space = JCS_EXT_BGRX;
        jpeg_set_defaults(&info);
        info.scan_info = scans.data();
        info.num_scans = int(scans.size());
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = reinterpret_cast<JSAMPROW>(b.GetPixelAddr(0, int(info.next_scanline)));
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        std::vector<U1> file(data, data + size);
        jpeg_destroy_compress(&info);
        std::free(data);
        // A comment brings it to 75 KB, which may hold so many pixels.
        const std::size_t comment = 75000 > file.size() + 4 ? 75000 - file.size() - 4 : 0;
        std::vector<U1> segment{0xFF, 0xFE, U1((comment + 2) >> 8), U1(comment + 2)};
        segment.resize(segment.size() + comment, ' ');
        file.insert(file.begin() + 2, segment.begin(), segment.end());
        for (std::size_t i = 2; i + 8 < file.size(); ++i)
            if (file[i] == 0xFF && file[i + 1] == 0xC2) {
                file[i + 5] = file[i + 7] = 0x40;
                file[i + 6] = file[i + 8] = 0;
                break;
            }
        WriteBytes(Folder() + "scans.jpg", file);
        return std::string("scans.jpg");
    }();
    return name;
}

// Refused, after a bounded part of its scans.
void LoadManyScans(benchmark::State& state) {
    const std::string file = Folder() + ManyScansJpeg();
    std::ifstream in(file, std::ios::binary);
    const std::vector<U1> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    TDBitmap b;
    for (auto _ : state) {
        try {
            b.ReadFromStream(bytes, "jpg");
            state.SkipWithError("the picture of many scans was read");
        } catch (const EInvalidGraphic& e) {
            if (std::string(e.what()).find("scans") == std::string::npos) state.SkipWithError(e.what());
        }
    }
}

// Raw pictures of 8000 x 8000 pixels (192 MB each): P6, 24-bit TGA and 24-bit
// BMP, read by our loader against reading the same file's bytes once into
// memory. Each load goes into a new bitmap, as a program loads a picture.
constexpr int RawSide = 8000;

const std::string& RawFile(const std::string& ext) {
    static const std::map<std::string, std::string> files = [] {
        TDBitmap b;
        MakePicture(b, RawSide, RawSide);
        std::map<std::string, std::string> names;
        for (const char* kind : {"ppm", "tga", "bmp"}) {
            std::vector<U1> bytes;
            if (std::string(kind) == "tga") {
                TTGAImage tga(b);
                tga.PixelFormat = pf24bit;
                tga.SaveToStream(bytes);
            } else if (std::string(kind) == "bmp") {
                // 24 bits a pixel, rows bottom first (8000 x 3 bytes need no padding).
                const U4 data = 54, size = data + U4(RawSide) * RawSide * 3;
                bytes.assign(data, 0);
                auto put = [&](std::size_t at, U4 v) {
                    for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = U1(v >> (8 * i));
                };
                bytes[0] = 'B', bytes[1] = 'M';
                put(2, size), put(10, data), put(14, 40), put(18, RawSide), put(22, RawSide);
                bytes[26] = 1, bytes[28] = 24;
                for (int y = RawSide - 1; y >= 0; --y) {
                    const TRGBA* p = b.GetPixelAddr(0, y);
                    for (int x = 0; x < RawSide; ++x) bytes.insert(bytes.end(), {p[x].R, p[x].G, p[x].B});
                }
            } else {
                b.SaveToStream(bytes, kind, 90);
            }
            names[kind] = Folder() + "raw." + kind;
            WriteBytes(names[kind], bytes);
        }
        return names;
    }();
    return files.at(ext);
}

// A figure of /proc/self/status in bytes: "VmRSS:" now, "VmHWM:" the peak
// since the last reset (Linux).
std::uint64_t StatusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(field.size())) * 1024;
    return 0;
}

// Times Work on each iteration, each one starting from the memory of a fresh
// process: the block that the bitmaps' allocator keeps from the last load is
// given back first. Counters: the peak memory above what the process held
// before, the file and the bitmap, in MB.
template <class TWork>
void RawRun(benchmark::State& state, const std::string& file, TWork work,
            std::size_t bitmap = std::size_t(RawSide) * RawSide * 4) {
    constexpr std::size_t small = std::size_t(8) << 20;
    std::uint64_t before = 0, peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        platform::ReleaseBlock(platform::AllocateBlock(small), small);
        std::ofstream("/proc/self/clear_refs") << "5";
        before = StatusBytes("VmRSS:");
        state.ResumeTiming();
        if (!work()) state.SkipWithError("read failed");
        peak = std::max(peak, StatusBytes("VmHWM:"));
    }
    state.counters["peak_MB"] = double(peak > before ? peak - before : 0) / 1e6;
    state.counters["file_MB"] = double(std::filesystem::file_size(file)) / 1e6;
    state.counters["bitmap_MB"] = double(bitmap) / 1e6;
}

void LoadRaw(benchmark::State& state, const char* ext) {
    const std::string file = RawFile(ext);
    RawRun(state, file, [&] { return TDBitmap().LoadFromFileEx(file); });
}

// The least any reader of the whole file does: its bytes once into new memory,
// taken as the bitmaps take theirs (large pages: on this kind of machine small
// ones cost more in faults than all of the decoding).
void ReadBytesOnce(benchmark::State& state, const char* ext) {
    const std::string file = RawFile(ext);
    const std::size_t size = std::filesystem::file_size(file);
    RawRun(state, file, [&] {
        void* bytes = platform::AllocateBlock(size);
        std::FILE* f = std::fopen(file.c_str(), "rb");
        const bool ok = bytes && f && std::fread(bytes, 1, size, f) == size;
        if (f) std::fclose(f);
        benchmark::DoNotOptimize(bytes);
        platform::ReleaseBlock(bytes, size);
        return ok;
    });
}

// The file's size bytes read into new memory of bitmap bytes, every page of
// the rest touched.
bool ReadIntoNew(const std::string& file, std::size_t size, std::size_t bitmap) {
    auto* bytes = static_cast<U1*>(platform::AllocateBlock(bitmap));
    std::FILE* f = std::fopen(file.c_str(), "rb");
    const bool ok = bytes && f && size <= bitmap && std::fread(bytes, 1, size, f) == size;
    if (f) std::fclose(f);
    for (std::size_t at = size; ok && at < bitmap; at += 4096) bytes[at] = 0;
    benchmark::DoNotOptimize(bytes);
    platform::ReleaseBlock(bytes, bitmap);
    return ok;
}

// The least a raw reader pays besides: the file's bytes read into new memory of
// the bitmap's size, every page of it touched, so that the system clears as many
// new pages as it does for the bitmap (4 bytes a pixel against the file's 3).
void ReadIntoBitmapSize(benchmark::State& state, const char* ext) {
    const std::string file = RawFile(ext);
    const std::size_t size = std::filesystem::file_size(file), bitmap = std::size_t(RawSide) * RawSide * 4;
    RawRun(state, file, [&] { return ReadIntoNew(file, size, bitmap); });
}

// A P6 picture 2048 pixels wide whose bitmap takes MiB mebibytes: the raw
// readers against the bare read at other sizes than the 8000 x 8000 ones.
// Below 32 MiB the C library hands the bare read's block back from its heap,
// its pages already there, so memory is fresh only from there on.
constexpr int SizedWidth = 2048;

const std::string& SizedPpm(int MiB) {
    static std::map<int, std::string> files;
    if (!files.count(MiB)) {
        TDBitmap b;
        MakePicture(b, SizedWidth, MiB * 128);
        std::vector<U1> bytes;
        b.SaveToStream(bytes, "ppm", 90);
        files[MiB] = Folder() + "sized-" + std::to_string(MiB) + ".ppm";
        WriteBytes(files[MiB], bytes);
    }
    return files[MiB];
}

void LoadSizedPpm(benchmark::State& state) {
    const std::string file = SizedPpm(int(state.range(0)));
    RawRun(
        state, file, [&] { return TDBitmap().LoadFromFileEx(file); }, std::size_t(state.range(0)) << 20);
}

void ReadSizedPpmIntoBitmapSize(benchmark::State& state) {
    const std::string file = SizedPpm(int(state.range(0)));
    const std::size_t size = std::filesystem::file_size(file), bitmap = std::size_t(state.range(0)) << 20;
    RawRun(
        state, file, [&] { return ReadIntoNew(file, size, bitmap); }, bitmap);
}

// The sizes of the sized pictures' bitmaps, in MiB.
void SizedPpmSizes(benchmark::internal::Benchmark* b) {
    for (int mib : {48, 96, 192}) b->Arg(mib);
}

// The same picture as a JPEG of quality 90 (about 25 MB).
const std::string& BigJpeg() {
    static const std::string name = [] {
        TDBitmap b;
        MakePicture(b, RawSide, RawSide);
        std::vector<U1> bytes;
        b.SaveToStream(bytes, "jpg", 90);
        WriteBytes(Folder() + "raw.jpg", bytes);
        return Folder() + "raw.jpg";
    }();
    return name;
}

// Our load of the 8000 x 8000 JPEG into a new bitmap, as a program loads it.
void LoadBigJpeg(benchmark::State& state) {
    const std::string file = BigJpeg();
    RawRun(state, file, [&] { return TDBitmap().LoadFromFileEx(file); });
}

void JpegTool(benchmark::State& state, std::vector<std::string> arguments) {
    BigJpeg();
    Run(state, arguments);
}

// The big picture as PNGs of 16-bit samples, interlaced and plain (by
// ImageMagick); "" when it could not write them.
const std::string& DeepPng(bool interlaced) {
    static const std::map<bool, std::string> files = [] {
        BigPicture();
        std::map<bool, std::string> names;
        for (bool i : {false, true}) {
            const std::string name = i ? "deep-interlaced.png" : "deep.png";
            platform::ChildProcess child;
            if (child.Start(
                    {"/usr/bin/convert", "big.ppm", "-depth", "16", "-interlace", i ? "PNG" : "None", "png48:" + name},
                    Folder()) == 0 &&
                child.Wait().ExitCode == 0)
                names[i] = Folder() + name;
        }
        return names;
    }();
    static const std::string none;
    return files.count(interlaced) ? files.at(interlaced) : none;
}

// Each load into a new bitmap, with the peak memory beside the bitmap's size.
void LoadDeepPng(benchmark::State& state, bool interlaced) {
    const std::string& file = DeepPng(interlaced);
    if (file.empty()) {
        state.SkipWithError("convert could not write the 16-bit PNG");
        return;
    }
    RawRun(
        state, file, [&] { return TDBitmap().LoadFromFileEx(file); }, BigBitmapBytes);
}

// The big PNG, or the same PNG as the one picture of an icon file, each
// load into a new bitmap with the peak memory beside the bitmap's size.
void LoadPngOrIcon(benchmark::State& state, bool icon) {
    BigPicture();
    static const std::string ico = [] {
        std::ifstream in(Folder() + "big.png", std::ios::binary);
        const std::vector<U1> png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // The directory of one entry (a size of 0 stands for 256), the PNG after it.
        std::vector<U1> file{0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0};
        for (U4 v : {U4(png.size()), U4(22)})
            for (int i = 0; i < 4; ++i) file.push_back(U1(v >> (8 * i)));
        file.insert(file.end(), png.begin(), png.end());
        WriteBytes(Folder() + "big.ico", file);
        return Folder() + "big.ico";
    }();
    const std::string file = icon ? ico : Folder() + "big.png";
    RawRun(
        state, file, [&] { return TDBitmap().LoadFromFileEx(file); }, BigBitmapBytes);
}

// Large-page advice or none: Size bytes of fresh memory, aligned as the
// bitmaps' blocks are, filled row by row as a decoder fills a bitmap.
enum class TAdvice { LargePages, None };

void* FreshBlock(std::size_t size, TAdvice advice) {
    void* p = std::aligned_alloc(std::size_t(2) << 20, size);
    if (p && advice == TAdvice::LargePages) ::madvise(p, size, MADV_HUGEPAGE);
    return p;
}

void Fill(benchmark::State& state, TAdvice advice) {
    const std::size_t size = std::size_t(state.range(0)) << 20, row = 32000;
    for (auto _ : state) {
        auto* p = static_cast<U1*>(FreshBlock(size, advice));
        if (!p) {
            state.SkipWithError("no memory");
            return;
        }
        for (std::size_t at = 0; at < size; at += row) std::memset(p + at, 0x5A, std::min(row, size - at));
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}

// libjpeg's decoding of the 8000 x 8000 JPEG into fresh memory of the
// bitmap's size with the advice or without: what the advice does to a big
// JPEG's load, whose pixels are written as they are decoded.
void DecodeJpegInto(benchmark::State& state, TAdvice advice) {
    std::ifstream in(BigJpeg(), std::ios::binary);
    const std::vector<U1> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (auto _ : state) {
        jpeg_decompress_struct info{};
        jpeg_error_mgr errors{};
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_EXT_BGRX;
        jpeg_start_decompress(&info);
        const std::size_t stride = std::size_t(info.output_width) * 4, size = stride * info.output_height;
        auto* p = static_cast<U1*>(FreshBlock(size, advice));
        while (p && info.output_scanline < info.output_height) {
            JSAMPROW row = p + std::size_t(info.output_scanline) * stride;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(p);
        std::free(p);
        if (!p) state.SkipWithError("no memory");
    }
}

using Args = std::vector<std::string>;

// The sizes of bitmap the programs and their users read: from the smallest
// block placed in large pages (8 MB, 1448 x 1448) to 8000 x 8000 (256 MB).
void FillSizes(benchmark::internal::Benchmark* b) {
    for (int mb : {8, 32, 64, 128, 256}) b->Arg(mb);
}

BENCHMARK_CAPTURE(Fill, advice, TAdvice::LargePages)
    ->Name("Fill/large-pages")
    ->Apply(FillSizes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(Fill, none, TAdvice::None)
    ->Name("Fill/small-pages")
    ->Apply(FillSizes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(DecodeJpegInto, advice, TAdvice::LargePages)
    ->Name("Decode/jpeg-8000-large-pages")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(DecodeJpegInto, none, TAdvice::None)
    ->Name("Decode/jpeg-8000-small-pages")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(LoadDeepPng, plain, false)->Name("Decode/png16")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(LoadDeepPng, interlaced, true)
    ->Name("Decode/png16-interlaced")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(LoadPngOrIcon, png, false)->Name("Decode/png-fresh")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(LoadPngOrIcon, icon, true)->Name("Decode/ico-png")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LoadBigJpeg)->Name("Decode/jpeg-8000")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(JpegTool, djpeg_8000, Args{"djpeg", "-outfile", "/dev/null", "raw.jpg"})
    ->Name("djpeg 8000")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_CAPTURE(ReadBytesOnce, ppm, "ppm")->Name("Read/raw-ppm")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(LoadRaw, ppm, "ppm")->Name("Decode/raw-ppm")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(ReadBytesOnce, tga, "tga")->Name("Read/raw-tga")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(LoadRaw, tga, "tga")->Name("Decode/raw-tga")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(ReadBytesOnce, bmp, "bmp")->Name("Read/raw-bmp")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(ReadIntoBitmapSize, ppm, "ppm")
    ->Name("Read/raw-ppm-into-bitmap-size")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(ReadIntoBitmapSize, tga, "tga")
    ->Name("Read/raw-tga-into-bitmap-size")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(ReadIntoBitmapSize, bmp, "bmp")
    ->Name("Read/raw-bmp-into-bitmap-size")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(LoadRaw, bmp, "bmp")->Name("Decode/raw-bmp")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ReadSizedPpmIntoBitmapSize)
    ->Name("Read/raw-ppm-into-bitmap-size-MiB")
    ->Unit(benchmark::kMillisecond)
    ->Apply(SizedPpmSizes)
    ->Iterations(20);
BENCHMARK(LoadSizedPpm)
    ->Name("Decode/raw-ppm-MiB")
    ->Unit(benchmark::kMillisecond)
    ->Apply(SizedPpmSizes)
    ->Iterations(20);

BENCHMARK(LoadManyScans)->Name("Decode/jpeg-many-scans")->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_CAPTURE(Load, png, "big.png")->Name("Decode/png")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Tool, pngtopnm, Args{"pngtopnm", "big.png"})
    ->Name("pngtopnm")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(Save, png, "big.png")->Name("Encode/png")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Tool, pnmtopng, Args{"sh", "-c", "exec pnmtopng -compression 9 big.ppm >/dev/null"})
    ->Name("pnmtopng -compression 9")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(Load, jpeg, "big.jpg")->Name("Decode/jpeg")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Tool, djpeg, Args{"djpeg", "-outfile", "/dev/null", "big.jpg"})
    ->Name("djpeg")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(Save, jpeg, "big.jpg")->Name("Encode/jpeg")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Tool, cjpeg, Args{"cjpeg", "-quality", "90", "-outfile", "/dev/null", "big.ppm"})
    ->Name("cjpeg -quality 90")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(Load, tga, "big.tga")->Name("Decode/tga-rle")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Tool, convert_tga, Args{"/usr/bin/convert", "big.tga", "ppm:/dev/null"})
    ->Name("convert tga-rle")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(Save, tga, "big.tga")->Name("Encode/tga")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Tool, convert_to_tga, Args{"/usr/bin/convert", "big.ppm", "-compress", "None", "tga:/dev/null"})
    ->Name("convert to tga")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(Load, p6, "big.ppm")->Name("Decode/ppm-p6")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Tool, convert_p6, Args{"/usr/bin/convert", "big.ppm", "bmp:/dev/null"})
    ->Name("convert p6")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(Load, p3, "p3.ppm")->Name("Decode/ppm-p3")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(Tool, convert_p3, Args{"/usr/bin/convert", "p3.ppm", "bmp:/dev/null"})
    ->Name("convert p3")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(Save, ppm, "big.ppm")->Name("Encode/ppm-p6")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Tool, convert_to_ppm, Args{"/usr/bin/convert", "big.jpg", "ppm:/dev/null"})
    ->Name("convert jpeg to p6")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(Blur, box, 0)->Name("BoxBlur")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MagickBlur, box, Args{"-define", "convolve:scale=!", "-morphology", "Convolve", "Square:1"})
    ->Name("convert box")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(Blur, directional, 1)->Name("DirectionalBlur")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MagickBlur, motion, Args{"-motion-blur", "0x3+0"})
    ->Name("convert motion-blur")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(Blur, gauss, 2)->Name("GBlur")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MagickBlur, gauss, Args{"-blur", "0x2"})
    ->Name("convert blur")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Times;
    void ReportRuns(const std::vector<Run>& Runs) override {
        for (const Run& R : Runs) {
            if (R.iterations <= 0 || R.error_occurred) continue;
            // With --benchmark_repetitions the median stands for the runs.
            if (R.run_type == Run::RT_Aggregate && R.aggregate_name != "median") continue;
            std::string name = R.benchmark_name();
            Times[name.substr(0, name.find("/iterations:"))] = R.real_accumulated_time / double(R.iterations);
        }
        ConsoleReporter::ReportRuns(Runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::pair<const char*, const char*> pairs[] = {
        {"Decode/png", "pngtopnm"},
        {"Encode/png", "pnmtopng -compression 9"},
        {"Decode/jpeg", "djpeg"},
        {"Encode/jpeg", "cjpeg -quality 90"},
        {"Decode/tga-rle", "convert tga-rle"},
        {"Encode/tga", "convert to tga"},
        {"Decode/ppm-p6", "convert p6"},
        {"Decode/ppm-p3", "convert p3"},
        {"Encode/ppm-p6", "convert jpeg to p6"},
        {"BoxBlur", "convert box"},
        {"DirectionalBlur", "convert motion-blur"},
        {"GBlur", "convert blur"},
        {"Decode/raw-ppm", "Read/raw-ppm"},
        {"Decode/raw-tga", "Read/raw-tga"},
        {"Decode/raw-bmp", "Read/raw-bmp"},
        // The goal: at most 1.2.
        {"Decode/raw-ppm", "Read/raw-ppm-into-bitmap-size"},
        {"Decode/raw-tga", "Read/raw-tga-into-bitmap-size"},
        {"Decode/raw-bmp", "Read/raw-bmp-into-bitmap-size"},
        {"Decode/raw-ppm-MiB/48", "Read/raw-ppm-into-bitmap-size-MiB/48"},
        {"Decode/raw-ppm-MiB/96", "Read/raw-ppm-into-bitmap-size-MiB/96"},
        {"Decode/raw-ppm-MiB/192", "Read/raw-ppm-into-bitmap-size-MiB/192"},
        {"Decode/png16-interlaced", "Decode/png16"},
        {"Decode/ico-png", "Decode/png-fresh"},
        {"Decode/jpeg-8000", "djpeg 8000"},
        {"Decode/jpeg-8000-large-pages", "Decode/jpeg-8000-small-pages"},
        {"Fill/large-pages/8", "Fill/small-pages/8"},
        {"Fill/large-pages/32", "Fill/small-pages/32"},
        {"Fill/large-pages/64", "Fill/small-pages/64"},
        {"Fill/large-pages/128", "Fill/small-pages/128"},
        {"Fill/large-pages/256", "Fill/small-pages/256"},
    };
    std::printf("\nRatios (our time / the program's time, or the bare read's, on the same file):\n");
    for (const auto& [ours, theirs] : pairs)
        if (reporter.Times.count(ours) && reporter.Times.count(theirs))
            std::printf("  %-28s / %-30s %.2f\n", ours, theirs, reporter.Times[ours] / reporter.Times[theirs]);
    benchmark::Shutdown();
    std::filesystem::remove_all(Folder());
    return 0;
}
