/*
 * Loads and saves pictures, choosing the codec by file extension, and converts between bitmaps and
 * icons. A load opens the file through TPictureFile and then takes one of three routes: raw rows
 * copied through a window, the bitmap's own BMP reader, or the general decoder working on the
 * whole file in memory. A save encodes into memory first and writes the file afterwards. Two
 * replaceable hooks, one for JPEG quality and one for display depth, are shared by all bitmaps.
 */
#include "graphics/PPMImage.h"
#include "graphics/TGAImage.h"
#include "graphics/uBmpCodec.h"
#include "graphics/uDBitmap.h"
#include "graphics/uDBitmapCodecs.h"
#include "graphics/uGifCodec.h"
#include "graphics/uIcoCodec.h"
#include "graphics/uJpegCodec.h"
#include "graphics/uPngCodec.h"
#include "graphics/uTiffCodec.h"

#include "base/uFile.h"
#include "base/uFiles.h"
#include "base/uMsg.h"
#include "platform/os/LargeBlocks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

// Paired with PictureDescriptions by position, so an entry added here needs its text at the same
// index there.
const std::array<std::string_view, 10> PictureExtensions = {"bmp", "jpg", "jpeg", "jfif", "gif",
                                                            "png", "ppm", "tga",  "tif",  "tiff"};
const std::array<std::string_view, 10> PictureDescriptions = {"Windows or OS/2 Bitmaps",
                                                              "JPEG Compilant",
                                                              "JPEG Compilant",
                                                              "JFIF Compilant",
                                                              "Graphics Interchange Format",
                                                              "Portable Network Graphics",
                                                              "Portable Pixelmap",
                                                              "Truevision Targa Graphic",
                                                              "Tag Image File Format",
                                                              "Tag Image File Format"};
const std::array<std::string_view, 5> PreferredPictureExtensions = {"png", "gif", "jpg", "jpeg", "ico"};

const std::string& PictureFilter() {
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const std::string filter =
        ExtensionsFilterWithAll(TArrayOfString(PictureExtensions.begin(), PictureExtensions.end()),
                                TArrayOfString(PictureDescriptions.begin(), PictureDescriptions.end()));
    return filter;
}

namespace {

// A static inside a function exists from its first use on, so a hook can be set during start-up
// whatever the order in which globals are initialised.
TJpegQualityQuestion& QualityQuestion() {
    static TJpegQualityQuestion question;
    return question;
}

TDisplayDepthHook& DisplayDepth() {
    static TDisplayDepthHook hook;
    return hook;
}

// Gives "jpg" for "/x/Photo.JPG" and an empty string for a name without an extension. Only ASCII
// letters are lowered, so the result does not depend on the locale.
std::string LowerExtension(std::string_view FileName) {
    std::size_t slash = FileName.find_last_of('/');
    std::size_t dot = FileName.find_last_of('.');
    // A dot before the last slash belongs to a directory: "a.b/c" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    std::string ext(FileName.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

bool IsJpeg(std::string_view ext) {
    return ext == "jpg" || ext == "jpeg" || ext == "jfif";
}

const char* const NotSupported = "Picture format not supported.";

// A picture file, read once. The rows of a raw picture go from the file into
// the bitmap through a small window, so the file is never held whole; any other
// picture's bytes go into one block that is not cleared first (the read fills it).
class TPictureFile {
public:
    // Opens the file and reads its first bytes; false when it cannot be read
    // (the file class has reported why).
    bool Open(const TFileName& FileName) {
        if (!FFile.Open(FileName, fmReadOnly, FileFlagSequentialScan | FileFlagNoByteOrderMark)) return false;
        const S8 size = FFile.FileSize();
        if (size < 0 || !FFile.SeekBegin()) return false;
        FSize = U8(size);
        // A file shorter than HeadBytes lies completely in the head, and an empty one gives an
        // empty head.
        FHead.resize(std::size_t(std::min<U8>(FSize, HeadBytes)));
        return Read(FHead.data(), FHead.size());
    }
    U8 Size() const { return FSize; }
    std::span<const U1> Head() const { return FHead; }

    // The raw rows into Picture, which has the layout's size.
    bool ReadRaw(const picture_codecs::TRawPixels& Raw, TDBitmap& Picture) {
        // Open has already read past the header, so the position must be set to the first row
        // again.
        if (!FFile.Seek(S8(Raw.Offset))) return false;
        // Whole rows that fit the window: with 6000 bytes a row, 1048576 / 6000 gives 174. A row
        // wider than the window gives 0, which the clamp raises to 1. RowBytes must not be 0 and
        // Height must be at least 1.
        const int rows = int(std::clamp<std::size_t>(WindowBytes / Raw.RowBytes, 1, std::size_t(Raw.Height)));
        std::vector<U1> window(Raw.RowBytes * std::size_t(rows));
        // The jthread's destructor asks it to stop and waits for it, on the early return too, so
        // the helper never outlives this call while it works on Picture's memory.
        const std::jthread prefault = Prefault(Raw.TopFirst, Picture);
        for (int first = 0; first < Raw.Height; first += rows) {
            const int count = std::min(rows, Raw.Height - first);
            if (!Read(window.data(), Raw.RowBytes * std::size_t(count))) return false;
            picture_codecs::UnpackRawRows(Raw, window.data(), first, count, Picture);
        }
        return true;
    }

    // Every byte of the file, for Bytes.
    bool ReadWhole() {
        // Relies on the file position that Open left just behind the head, so call it straight
        // after Open and not after ReadRaw. An empty file needs no block and still counts as
        // whole.
        const std::size_t size = std::size_t(FSize);
        if (size > 0) {
            FBlock = TBlock(static_cast<U1*>(platform::AllocateBlock(size)), TRelease{size});
            if (!FBlock)
                throw EInvalidGraphic("There is not enough memory for the picture file of " + std::to_string(size) +
                                      " bytes.");
        }
        // The head is copied from memory and only the rest is read from the file.
        std::copy(FHead.begin(), FHead.end(), FBlock.get());
        if (!Read(FBlock.get() + FHead.size(), size - FHead.size())) return false;
        // Set only after the last byte has arrived; until then Bytes gives an empty span, and
        // LoadFromFileEx does not start the general decoder.
        FWhole = true;
        return true;
    }
    bool Whole() const { return FWhole; }
    std::span<const U1> Bytes() const { return {FBlock.get(), FWhole ? std::size_t(FSize) : 0}; }

    ~TPictureFile() {
        if (FFile.Opened()) FFile.Close();
    }

private:
    // Enough for any raw picture's header, comments of a PPM included.
    static constexpr U8 HeadBytes = 1 << 16;
    // Rows read at a time: they stay in the processor's cache while they are unpacked.
    static constexpr std::size_t WindowBytes = std::size_t(1) << 20;

    // Below this the thread saved nothing in PictureBench (blocks of such sizes
    // often come back from the C library's heap with their pages); from about
    // 100 MB on it takes a tenth to a quarter off the load.
    static constexpr std::size_t PrefaultBytes = std::size_t(32) << 20;
    // The stop request is looked at between chunks, so this size bounds how much work the reading
    // thread may have to wait for at the end.
    static constexpr std::size_t PrefaultChunk = std::size_t(4) << 20;

    // A thread that has the system clear the fresh pages of a large Picture
    // ahead of the rows, in the order they come, so that the reading thread
    // finds them ready; it touches no byte, and stops when the rows are done.
    static std::jthread Prefault(bool TopFirst, const TDBitmap& Picture) {
        const std::size_t size = std::size_t(Picture.Width()) * std::size_t(Picture.Height()) * 4;
        if (size < PrefaultBytes) return {};
        auto* low = reinterpret_cast<U1*>(Picture.GLData());
        // A thread that cannot start leaves the clearing to the reading thread.
        try {
            return std::jthread([=](std::stop_token done) {
                // Rounded up, so a remainder gets its own chunk: 33 MiB make 9 chunks, the last of
                // 1 MiB, which the min below cuts to size. With TopFirst that short chunk comes
                // first.
                const std::size_t chunks = (size + PrefaultChunk - 1) / PrefaultChunk;
                for (std::size_t i = 0; i < chunks && !done.stop_requested(); ++i) {
                    // Rows that come top first fill the bitmap from its high end.
                    const std::size_t chunk = TopFirst ? chunks - 1 - i : i;
                    const std::size_t from = chunk * PrefaultChunk;
                    // A refusal just ends the helper; the load goes on without it.
                    if (!platform::PrefaultBlock(low + from, std::min(PrefaultChunk, size - from))) return;
                }
            });
        } catch (const std::system_error&) {
            return {};
        }
    }

    bool Read(U1* To, std::size_t Count) {
        for (std::size_t done = 0; done < Count;) {
            // BlockRead is given a 32-bit count, so large reads are split: 2.5 GiB go as 1, 1 and
            // 0.5 GiB.
            const U4 chunk = static_cast<U4>(std::min<std::size_t>(Count - done, 1u << 30));
            if (!FFile.BlockRead(To + done, chunk)) return false;
            done += chunk;
        }
        return true;
    }

    // ReleaseBlock needs the size as well as the address, so the deleter carries it along with the
    // block.
    struct TRelease {
        std::size_t Size;
        void operator()(U1* Block) const { platform::ReleaseBlock(Block, Size); }
    };
    using TBlock = std::unique_ptr<U1, TRelease>;

    TFile FFile;
    U8 FSize = 0;
    std::vector<U1> FHead;
    TBlock FBlock{nullptr, TRelease{0}};
    bool FWhole = false;
};

} // namespace

// An empty Question switches the asking off, since SaveToFileEx tests it before calling.
void SetJpegQualityQuestion(TJpegQualityQuestion Question) {
    QualityQuestion() = std::move(Question);
}

// With an empty Hook, CreateIcon takes a depth of 32.
void SetDisplayDepthHook(TDisplayDepthHook Hook) {
    DisplayDepth() = std::move(Hook);
}

namespace {

// Sizes b to the icon and paints the icon over background. When colours or mask are shorter than
// the sizes require, b stays plain background instead of being read past their ends.
void DrawIcon(TDBitmap& b, const TIcon& icon, TColor background) {
    b.SetSize(icon.Width, icon.Height, background);
    if (b.Empty() || icon.Colors.size() < std::size_t(icon.Width) * std::size_t(icon.Height) * 4 ||
        icon.Mask.size() < std::size_t(icon.MaskRowBytes()) * std::size_t(icon.Height))
        return;
    const TRGBA bg = b.ColorToRGBStack(background);
    const bool alpha = icon.Bits == 32;
    for (int y = 0; y < icon.Height; ++y) {
        PPixel t = b.GetPixelAddr(0, y);
        for (int x = 0; x < icon.Width; ++x) {
            const U1* s = icon.Colors.data() + (std::size_t(y) * std::size_t(icon.Width) + std::size_t(x)) * 4;
            // The leftmost pixel of a mask byte is its highest bit: x = 10 reads byte 1 shifted
            // right by 5.
            const bool masked =
                (icon.Mask[std::size_t(y) * std::size_t(icon.MaskRowBytes()) + std::size_t(x / 8)] >> (7 - x % 8)) & 1;
            TRGBA c{};
            // Only icons of 32 bits blend, and their fully opaque pixels still follow the mask
            // rule below. Adding 127 rounds to nearest: colour 200 with alpha 128 over 100 gives
            // (25600 + 12700 + 127) / 255 = 150.
            if (alpha && s[3] < 255) {
                U4 a = s[3];
                c.R = U1((s[0] * a + bg.R * (255 - a) + 127) / 255);
                c.G = U1((s[1] * a + bg.G * (255 - a) + 127) / 255);
                c.B = U1((s[2] * a + bg.B * (255 - a) + 127) / 255);
            } else {
                // The screen's rule: background AND mask, then XOR colour.
                U4 color = U4(s[0]) | (U4(s[1]) << 8) | (U4(s[2]) << 16);
                // An unmasked pixel takes the icon's colour, a masked black one shows the
                // background, and a masked coloured one flips background bits. The AND keeps the
                // fourth byte 0.
                c.C = ((masked ? bg.C : 0) ^ color) & 0xFFFFFF;
            }
            t[x] = c;
        }
    }
}

// Pixels of straight alpha in their fourth bytes laid over Background, as
// DrawIcon lays an icon of 32 bits.
void LayOver(TDBitmap& b, TColor background) {
    const TRGBA bg = b.ColorToRGBStack(background);
    auto* p = b.GLData();
    const std::size_t n = std::size_t(b.Width()) * std::size_t(b.Height());
    // Pixels are changed in place and none depends on another, so the order of the rows does not
    // matter.
    for (std::size_t i = 0; i < n; ++i) {
        const U4 a = p[i].A;
        if (a < 255) {
            p[i].R = U1((p[i].R * a + bg.R * (255 - a) + 127) / 255);
            p[i].G = U1((p[i].G * a + bg.G * (255 - a) + 127) / 255);
            p[i].B = U1((p[i].B * a + bg.B * (255 - a) + 127) / 255);
        }
        // The alpha is used up by now; clearing it leaves the same zero fourth byte that DrawIcon
        // writes.
        p[i].A = 0;
    }
}

} // namespace

// Returns the codes of ReadBitmapFromMemory, and 0 also when the file cannot be opened or read.
int TDBitmap::ReadBitmapFromFile(const TFileName& FileName) {
    TPictureFile file;
    if (!file.Open(FileName) || !file.ReadWhole()) return 0;
    return ReadBitmapFromMemory(file.Bytes(), FileName);
}

// Returns 1 when the picture is loaded, 0 when it failed and the error has been reported, and -1
// when this reader declines the variant. On -1 nothing was reported and the bitmap is unchanged,
// so the caller can hand the same bytes to another decoder.
int TDBitmap::ReadBitmapFromMemory(std::span<const U1> File, const TFileName& FileName) {
    using picture_codecs::U16At;
    using picture_codecs::U32At;
    // 54 bytes are the 14-byte file header and the 40-byte info header; the fields read below all
    // lie inside them.
    if (File.size() < 54) {
        ReportIOErrorText(FileName, "File is truncated.");
        return 0;
    }
    if (File[0] != 'B' || File[1] != 'M') {
        ReportIOErrorText(FileName, "File is not bitmap.");
        return 0;
    }
    const U4 infoSize = U32At(File, 14), bpp = U16At(File, 28), compression = U32At(File, 30);
    if (infoSize < 40 || compression != 0 || (bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)) return -1;
    try {
        picture_codecs::DecodeBmp(File, *this);
    } catch (const EInvalidGraphic& e) {
        FreeImage();
        ReportIOErrorText(FileName, e.what());
        return 0;
    }
    return 1;
}

namespace {

// Ext must be in lower case and without its dot, as LowerExtension returns it; an unknown one
// throws EInvalidGraphic.
void DecodeStream(TDBitmap& b, std::span<const U1> Stream, std::string_view Ext) {
    using namespace picture_codecs;
    // Cleared first so that the flag of an earlier picture does not carry over; the icon branch
    // sets it again.
    b.Transparent = false;
    if (Ext == "bmp") {
        DecodeBmp(Stream, b);
    } else if (IsJpeg(Ext)) {
        DecodeJpeg(Stream, b);
    } else if (Ext == "gif") {
        DecodeGif(Stream, b);
    } else if (Ext == "png") {
        DecodePng(Stream, b);
    } else if (Ext == "ppm") {
        TPPMImage(b).LoadFromStream(Stream);
    } else if (Ext == "tga") {
        TTGAImage(b).LoadFromStream(Stream);
    } else if (Ext == "tif" || Ext == "tiff") {
        DecodeTiff(Stream, b);
    } else if (Ext == "ico") {
        // A PNG is decoded straight into the bitmap: a large one is not held twice.
        if (const std::span<const U1> image = IconImage(Stream); IsPngImage(image)) {
            DecodePngStraight(image, b);
            LayOver(b, TColor(0x818283));
        } else {
            TIcon icon;
            DecodeIco(Stream, icon);
            DrawIcon(b, icon, TColor(0x818283));
            // An empty bitmap although the icon has a size means that SetSize provided no pixels,
            // so this is raised as a memory error rather than passed on as a loaded picture.
            if (b.Empty() && icon.Width > 0 && icon.Height > 0) throw EPictureMemory(U8(icon.Width), U8(icon.Height));
        }
        // Both icon routes painted the see-through parts in this colour, so naming it as the
        // transparent one makes them disappear. The three places must use the same value.
        b.Transparent = true;
        b.TransparentColor = TColor(0x818283);
    } else {
        throw EInvalidGraphic(NotSupported);
    }
}

} // namespace

// Passes EInvalidGraphic on to the caller; only a failed allocation is handled here.
void TDBitmap::ReadFromStream(std::span<const U1> Stream, std::string_view Ext) {
    try {
        DecodeStream(*this, Stream, Ext);
    } catch (const std::bad_alloc&) {
        picture_codecs::NoMemoryFor(*this);
    }
}

bool TDBitmap::LoadFromFileEx(const TFileName& FileName) {
    // The old picture goes first, so it is lost even when the user gives up on a missing file.
    FreeImage();
    bool result = false;
    try {
        // Asks again after each retry until the file exists or the user declines.
        while (!ExpandedFileExists(FileName))
            if (!AskIOErrorTextRetry(FileName, SystemErrorText(ENOENT))) return false;
        const std::string ext = LowerExtension(FileName);
        TPictureFile file;
        picture_codecs::TRawPixels raw;
        const bool opened = file.Open(FileName);
        const bool rawPixels =
            opened && (ext == "ppm"   ? TPPMImage::RawPixels(file.Head(), file.Size(), raw)
                       : ext == "tga" ? TTGAImage::RawPixels(file.Head(), file.Size(), raw)
                                      : ext == "bmp" && picture_codecs::RawBmpPixels(file.Head(), file.Size(), raw));
        // A picture too large for a bitmap is refused by its reader below.
        if (rawPixels) picture_codecs::SizePicture(*this, U8(raw.Width), U8(raw.Height));
        // Read once: a bitmap that the own reader declines goes to the general one from the same bytes.
        int own = -1;
        // The variable own stays -1 only where the general decoder should still try. The raw route
        // sets 0 whatever its outcome, and a BMP that failed with a report also gives 0, so
        // neither is decoded a second time.
        if (rawPixels && !Empty()) {
            Transparent = false;
            result = file.ReadRaw(raw, *this);
            if (!result) FreeImage();
            own = 0;
        } else if (opened && file.ReadWhole() && ext == "bmp") {
            own = ReadBitmapFromMemory(file.Bytes(), FileName);
            result = own == 1;
        }
        // Whole is false when opening or reading failed, which keeps a decoder from running on
        // missing bytes.
        if (own == -1 && file.Whole()) {
            try {
                ReadFromStream(file.Bytes(), ext);
                result = true;
            } catch (const EInvalidGraphic& e) {
                FreeImage();
                ReportIOErrorText(FileName, e.what());
            }
        }
        // Placed after all routes, so the red and blue swap happens once and only for a loaded
        // picture.
        if (result && ChangeRB) SwapRB();
    } catch (const EInvalidGraphic& e) {
        // Memory that ran short before the reader could say for what.
        FreeImage();
        ReportIOErrorText(FileName, e.what());
        result = false;
    } catch (const std::bad_alloc&) {
        FreeImage();
        ReportIOErrorText(FileName, "There is not enough memory for the picture.");
        result = false;
    } catch (const std::exception& e) {
        LogException(e, "TDBitmap");
    }
    return result;
}

// Covers fewer formats than DecodeStream reads: tif, tiff and ico end in the exception.
// JpegQuality matters to the JPEG branch alone.
void TDBitmap::SaveToStream(std::vector<U1>& Stream, std::string_view Ext, int JpegQuality) const {
    using namespace picture_codecs;
    if (Ext == "bmp")
        EncodeBmp(*this, Stream);
    else if (IsJpeg(Ext))
        EncodeJpeg(*this, JpegQuality, Stream);
    else if (Ext == "gif")
        EncodeGif(*this, Stream);
    else if (Ext == "png")
        EncodePng(*this, Stream);
    else if (Ext == "ppm")
        TPPMImage(const_cast<TDBitmap&>(*this)).SaveToStream(Stream);
    else if (Ext == "tga")
        TTGAImage(const_cast<TDBitmap&>(*this)).SaveToStream(Stream);
    else
        throw EInvalidGraphic(NotSupported);
}

// The sign of Quality decides whether the user is asked. A positive value is the suggestion for
// the question and receives the answer: 75 answered with 60 saves at 60 and leaves 60 in Quality.
// A negative one is used silently, so -80 saves at 80, and 0 becomes -90. Other formats leave it
// alone.
bool TDBitmap::SaveToFileEx(TFileName& FileName, int& Quality) {
    const std::string ext = LowerExtension(FileName);
    int jpegQuality = 90;
    if (IsJpeg(ext)) {
        if (Quality == 0) Quality = -90;
        if (Quality > 0) {
            int chosen = std::clamp(Quality, 1, 100);
            // A declined question returns before anything is encoded or written, and Quality keeps
            // its value.
            if (QualityQuestion() && !QualityQuestion()(chosen)) return false;
            Quality = std::clamp(chosen, 1, 100);
            jpegQuality = Quality;
        } else {
            jpegQuality = std::clamp(-Quality, 1, 100);
        }
    }
    // The picture is encoded completely in memory before the file is touched, so a failing encoder
    // leaves an existing file as it was.
    std::vector<U1> bytes;
    try {
        SaveToStream(bytes, ext, jpegQuality);
    } catch (const EInvalidGraphic& e) {
        ReportIOErrorText(FileName, e.what());
        return false;
    } catch (const std::exception& e) {
        LogException(e, "TDBitmap");
        return false;
    }
    return WriteFileBytes(FileName, bytes.data(), bytes.size());
}

void TDBitmap::SaveToFile(const std::string& FileName) {
    TFileName name = FileName;
    // Negative, so a JPEG is saved at 90 without the question.
    int quality = -90;
    SaveToFileEx(name, quality);
}

// A null source or the bitmap itself changes nothing.
void TDBitmap::FromBitmap(const TDBitmap* BmpS) {
    if (!BmpS || BmpS == this) return;
    SetSize(BmpS->Width(), BmpS->Height(), clNone);
    // The copy takes DataSize bytes from both sides, so it runs only when SetSize really gave this
    // bitmap the source's size.
    if (!Empty() && BmpS->Width() == Width() && BmpS->Height() == Height())
        std::memcpy(GLData(), BmpS->GLData(), std::size_t(DataSize()));
    TransparentColor = BmpS->TransparentColor;
    Transparent = BmpS->Transparent;
}

// The background doubles as the transparent colour, so the parts the icon leaves open are not
// shown.
void TDBitmap::LoadFromIcon(const TIcon& Icon) {
    DrawIcon(*this, Icon, clPurple);
    TransparentColor = clPurple;
    Transparent = true;
}

// Returns a default TIcon when a side is outside 1 to 1024 or the scaled copy could not be made;
// the caller must check for that.
TIcon TDBitmap::CreateIcon(int Wid, int Hei) const {
    TIcon icon;
    if (Wid <= 0 || Hei <= 0 || Wid > 1024 || Hei > 1024) return icon;
    TDBitmap temp;
    temp.SetSize(Wid, Hei, clWhite);
    temp.Resize(U4(Wid), U4(Hei), this);
    if (temp.Width() != Wid || temp.Height() != Hei) return icon;
    int depth = DisplayDepth() ? DisplayDepth()() : 32;
    // A depth not listed here, such as 0 or 30, falls back to 32.
    if (depth != 1 && depth != 4 && depth != 8 && depth != 15 && depth != 16 && depth != 24) depth = 32;
    icon.Width = Wid;
    icon.Height = Hei;
    icon.Bits = depth;
    // Starts all zero, so a pixel skipped below keeps black with alpha 0, which DrawIcon shows as
    // background at every depth.
    icon.Colors.assign(std::size_t(Wid) * std::size_t(Hei) * 4, 0);
    icon.Mask.assign(std::size_t(icon.MaskRowBytes()) * std::size_t(Hei), 0);
    for (int y = 0; y < Hei; ++y) {
        const TRGBA* s = temp.GetPixelAddr(0, y);
        for (int x = 0; x < Wid; ++x) {
            U1* t = icon.Colors.data() + (std::size_t(y) * std::size_t(Wid) + std::size_t(x)) * 4;
            // The whole value is compared, so the fourth byte must be 0 too. Such a pixel only
            // sets its mask bit: x = 10 sets 0x20 in byte 1 of the row.
            if (s[x].C == 0x00800080u) {
                icon.Mask[std::size_t(y) * std::size_t(icon.MaskRowBytes()) + std::size_t(x / 8)] |=
                    U1(0x80 >> (x % 8));
                continue;
            }
            t[0] = s[x].R;
            t[1] = s[x].G;
            t[2] = s[x].B;
            // Every pixel that is not masked is opaque; partial transparency does not arise here.
            t[3] = 255;
        }
    }
    return icon;
}
