// Writes a window icon file (.ico) from pictures: one entry a picture, each in
// its own size, made by the bitmap's own icon maker (32-bit colour and the AND
// mask of its transparent pixels).
//
//   MakeIcons <icon file> <picture>...

#include "graphics/uDBitmap.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void Put(std::vector<U1>& out, U4 value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(U1(value >> (8 * i)));
}

// The picture's transparent pixels in the icon maker's transparent colour.
void KeyToPurple(TDBitmap& b) {
    if (!b.Transparent) return;
    const U4 key = b.ColorToRGBStack(b.TransparentColor).C & 0xFFFFFF, purple = 0x800080;
    for (int y = 0; y < b.Height(); ++y) {
        TRGBA* p = b.GetPixelAddr(0, y);
        for (int x = 0; x < b.Width(); ++x) {
            const U4 c = p[x].C & 0xFFFFFF;
            if (c == key)
                p[x].C = purple;
            else if (c == purple)
                p[x].C = purple + 1;
        }
    }
}

// The image of one entry: information header, colour rows and mask rows, both
// bottom row first; the header's height counts both parts.
std::vector<U1> EntryImage(const TIcon& icon) {
    std::vector<U1> out;
    const U4 colorBytes = U4(icon.Width) * U4(icon.Height) * 4, maskBytes = U4(icon.MaskRowBytes()) * U4(icon.Height);
    Put(out, 40, 4);
    Put(out, U4(icon.Width), 4);
    Put(out, U4(icon.Height) * 2, 4);
    Put(out, 1, 2);
    Put(out, 32, 2);
    Put(out, 0, 4);
    Put(out, colorBytes + maskBytes, 4);
    for (int i = 0; i < 4; ++i) Put(out, 0, 4);
    for (int y = icon.Height - 1; y >= 0; --y) {
        const U1* row = icon.Colors.data() + std::size_t(y) * std::size_t(icon.Width) * 4;
        out.insert(out.end(), row, row + std::size_t(icon.Width) * 4);
    }
    for (int y = icon.Height - 1; y >= 0; --y) {
        const U1* row = icon.Mask.data() + std::size_t(y) * std::size_t(icon.MaskRowBytes());
        out.insert(out.end(), row, row + icon.MaskRowBytes());
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: MakeIcons <icon file> <picture>...\n");
        return 2;
    }
    std::vector<TIcon> icons;
    for (int i = 2; i < argc; ++i) {
        TDBitmap picture;
        if (!picture.LoadFromFileEx(argv[i]) || picture.Empty() || picture.Width() > 256 || picture.Height() > 256) {
            std::fprintf(stderr, "MakeIcons: %s cannot be read as a picture of at most 256 x 256\n", argv[i]);
            return 1;
        }
        KeyToPurple(picture);
        icons.push_back(picture.CreateIcon(picture.Width(), picture.Height()));
    }
    std::vector<std::vector<U1>> images;
    for (const TIcon& icon : icons) images.push_back(EntryImage(icon));
    std::vector<U1> file;
    Put(file, 0, 2);
    Put(file, 1, 2);
    Put(file, U4(icons.size()), 2);
    U4 offset = 6 + 16 * U4(icons.size());
    for (std::size_t i = 0; i < icons.size(); ++i) {
        file.push_back(U1(icons[i].Width & 0xFF));
        file.push_back(U1(icons[i].Height & 0xFF));
        Put(file, 0, 2);
        Put(file, 1, 2);
        Put(file, 32, 2);
        Put(file, U4(images[i].size()), 4);
        Put(file, offset, 4);
        offset += U4(images[i].size());
    }
    for (const std::vector<U1>& image : images) file.insert(file.end(), image.begin(), image.end());

    // Written beside the target and renamed, so a stopped build leaves no half file.
    const std::filesystem::path target = argv[1], temporary = target.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        if (!out) {
            std::fprintf(stderr, "MakeIcons: %s cannot be written\n", temporary.c_str());
            return 1;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::fprintf(stderr, "MakeIcons: %s: %s\n", target.c_str(), error.message().c_str());
        return 1;
    }
    return 0;
}
