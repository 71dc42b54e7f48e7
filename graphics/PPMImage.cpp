#include "graphics/PPMImage.h"

#include <algorithm>
#include <string>

namespace {

constexpr U8 MaxWidth = 536870912;
constexpr U8 MaxHeight = 1073741824;

bool IsBlank(U1 c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The header's tokens: separated by white space, "#" starts a comment that runs
// to the end of the line.
class THeaderReader {
public:
    explicit THeaderReader(std::span<const U1> Data) : FData(Data) {}

    void SkipBlanksAndComments() {
        while (FPos < FData.size()) {
            U1 c = FData[FPos];
            if (IsBlank(c))
                ++FPos;
            else if (c == '#')
                while (FPos < FData.size() && FData[FPos] != '\n' && FData[FPos] != '\r') ++FPos;
            else
                break;
        }
    }

    std::string Token() {
        SkipBlanksAndComments();
        std::size_t start = FPos;
        while (FPos < FData.size() && !IsBlank(FData[FPos]) && FData[FPos] != '#') ++FPos;
        return std::string(reinterpret_cast<const char*>(FData.data()) + start, FPos - start);
    }

    // A decimal token within 1..Max. A header that ends before it is cut short;
    // any other token, or a value out of range, makes no picture.
    U8 Number(U8 Max, const char* What, const char* IfZero) {
        std::string t = Token();
        if (t.empty()) throw EInvalidGraphic("File is truncated.");
        if (t.size() > 18 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
            throw EInvalidGraphic(std::string("The ppm picture's ") + What + " is not a number.");
        const U8 v = std::stoull(t);
        if (v == 0) throw EInvalidGraphic(IfZero);
        if (v > Max) throw EInvalidGraphic(std::string("The ppm picture's ") + What + " is out of range.");
        return v;
    }

    std::size_t Pos() const { return FPos; }
    void Skip(std::size_t n) { FPos = std::min(FData.size(), FPos + n); }

private:
    std::span<const U1> FData;
    std::size_t FPos = 0;
};

constexpr const char* Empty = "The picture is empty.";
constexpr const char* ZeroMaximum = "The maximum sample value of the ppm picture is 0.";

[[noreturn]] void Truncated() {
    throw EInvalidGraphic("File is truncated.");
}

} // namespace

void TPPMImage::LoadFromStream(std::span<const U1> Stream) {
    try {
        Decode(Stream);
    } catch (...) {
        FPicture.SetSize(0, 0, clNone);
        throw;
    }
}

bool TPPMImage::RawPixels(std::span<const U1> Head, U8 Size, picture_codecs::TRawPixels& Raw) {
    THeaderReader header(Head);
    if (header.Token() != "P6") return false;
    U8 w = 0, h = 0, m = 0;
    // A header that is not read here is refused by the whole reader, with its reason.
    try {
        w = header.Number(MaxWidth, "width", Empty);
        h = header.Number(MaxHeight, "height", Empty);
        m = header.Number(65535, "maximum sample value", ZeroMaximum);
    } catch (const EInvalidGraphic&) {
        return false;
    }
    header.Skip(1);
    // The header ends inside the bytes at hand: a token cut at their end might go on.
    const std::size_t start = header.Pos();
    if (start >= Head.size() || m != 255 || w == 0 || h == 0 || w * h * 3 > Size - start) return false;
    Raw = {start, std::size_t(w) * 3, 3, int(w), int(h), picture_codecs::TSampleOrder::Reversed, true, false};
    return true;
}

void TPPMImage::Decode(std::span<const U1> Stream) {
    FPicture.SetSize(0, 0, clNone);
    if (picture_codecs::TRawPixels raw; RawPixels(Stream, Stream.size(), raw)) {
        if (!picture_codecs::DecodeRawPixels(raw, Stream, FPicture))
            throw EInvalidGraphic("The ppm picture is too large.");
        return;
    }
    THeaderReader header(Stream);
    std::string magic = header.Token();
    if (magic != "P6" && magic != "P3") throw EInvalidGraphic("Only P3/P6 ppm picture is supported.");
    bool binary = magic == "P6";
    // Both sides and the maximum sample value (1 to 65535) must be there: no
    // sample can be scaled to a byte without it, and a larger one is outside the format.
    const U8 w = header.Number(MaxWidth, "width", Empty);
    const U8 h = header.Number(MaxHeight, "height", Empty);
    const U8 m = header.Number(65535, "maximum sample value", ZeroMaximum);
    header.Skip(1);
    const U8 bytesPerSample = m > 255 ? 2 : 1;
    const std::size_t start = header.Pos();
    const U8 rest = Stream.size() - start;
    const U8 samples = w * h * 3;
    // Checked before any allocation: every sample needs its bytes in the file.
    if (binary ? samples * bytesPerSample > rest : samples * 2 - 1 > rest) Truncated();
    // Every pixel is written below (a short file throws), so nothing is cleared first.
    if (!picture_codecs::SizePicture(FPicture, w, h)) throw EInvalidGraphic("The ppm picture is too large.");

    U1 scale[65536];
    const bool identity = m == 255;
    if (!identity)
        for (U8 s = 0; s <= m; ++s) scale[s] = U1((255 * s + m / 2) / m);
    auto toByte = [&](U8 s) -> U1 {
        // Samples above the maximum are outside the format; they count as the maximum.
        s = std::min(s, m);
        return identity ? U1(s) : scale[s];
    };

    const U1* p = Stream.data() + start;
    const U1* end = Stream.data() + Stream.size();
    for (int y = 0; y < int(h); ++y) {
        PPixel d = FPicture.GetPixelAddr(0, y);
        if (binary && bytesPerSample == 1) {
            for (int x = 0; x < int(w); ++x, p += 3) {
                d[x].B = toByte(p[0]);
                d[x].G = toByte(p[1]);
                d[x].R = toByte(p[2]);
                d[x].A = 0;
            }
        } else if (binary) {
            for (int x = 0; x < int(w); ++x, p += 6) {
                d[x].B = toByte(U8(p[0]) * 256 + p[1]);
                d[x].G = toByte(U8(p[2]) * 256 + p[3]);
                d[x].R = toByte(U8(p[4]) * 256 + p[5]);
                d[x].A = 0;
            }
        } else {
            auto next = [&]() -> U1 {
                while (p < end && (IsBlank(*p) || *p == '#')) {
                    if (*p == '#')
                        while (p < end && *p != '\n' && *p != '\r') ++p;
                    else
                        ++p;
                }
                if (p == end) Truncated();
                if (*p < '0' || *p > '9') throw EInvalidGraphic("A sample value of the ppm picture is not a number.");
                U8 v = 0;
                while (p < end && *p >= '0' && *p <= '9') {
                    v = std::min<U8>(v * 10 + (*p - '0'), 65536);
                    ++p;
                }
                return toByte(v);
            };
            for (int x = 0; x < int(w); ++x) {
                d[x].B = next();
                d[x].G = next();
                d[x].R = next();
                d[x].A = 0;
            }
        }
    }
}

void TPPMImage::SaveToStream(std::vector<U1>& Stream) const {
    const int w = FPicture.Width(), h = FPicture.Height();
    std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::size_t at = Stream.size();
    Stream.resize(at + header.size() + std::size_t(w) * std::size_t(h) * 3);
    U1* o = Stream.data() + at;
    o = std::copy(header.begin(), header.end(), o);
    for (int y = 0; y < h; ++y) {
        const TRGBA* s = FPicture.GetPixelAddr(0, y);
        for (int x = 0; x < w; ++x, o += 3) {
            o[0] = s[x].B;
            o[1] = s[x].G;
            o[2] = s[x].R;
        }
    }
}
