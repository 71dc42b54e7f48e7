/*
 * Puts a 32-bit picture on the clipboard and asks the user for a file name to save under, both
 * through FLTK and both returning false while no display is open. Pictures become packed RGB
 * first, and dialog filters are rewritten into FLTK's syntax.
 */
#include "platform/ui/PictureTransfer.h"

#include <FL/Fl.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/x.H>

#include <vector>

// The display is open when the application object opened it (fl_display is set).

namespace {

struct TSource {
    const unsigned char* Top;
    long Stride;
};

// One row part as red, green, blue.
void ConvertRow(void* data, int x, int y, int w, unsigned char* out) {
    const auto* s = static_cast<const TSource*>(data);
    // A negative stride works too, with Top at the upper row of a picture stored bottom row first.
    const unsigned char* p = s->Top + y * s->Stride + 4L * x;
    for (int i = 0; i < w; ++i, p += 4, out += 3) {
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
    }
}

// "Description (*.a;*.b)|*.a;*.b|" pairs as FLTK's "Description\t*.{a,b}\n" lines.
std::string FltkFilter(const std::string& filter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t bar; (bar = filter.find('|', start)) != std::string::npos; start = bar + 1)
        parts.push_back(filter.substr(start, bar - start));
    // The closing bar is optional: text after the last one still counts as a part.
    if (start < filter.size()) parts.push_back(filter.substr(start));
    std::string result;
    // Takes description and patterns in pairs; a description left without patterns is dropped.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns = parts[i + 1], list;
        int count = 0;
        std::size_t from = 0;
        for (;;) {
            std::size_t semi = patterns.find(';', from);
            std::string p = patterns.substr(from, semi == std::string::npos ? std::string::npos : semi - from);
            if (p.rfind("*.", 0) == 0) p = p.substr(2);
            if (!p.empty()) {
                list += (count++ ? "," : "") + p;
            }
            if (semi == std::string::npos) break;
            from = semi + 1;
        }
        // "*.png;*.jpg" has become the list "png,jpg" with count 2 and gives "*.{png,jpg}";
        // "*.png" gives "*.png" again. "*.*" was cut to "*", which stays alone so that names
        // without a dot match as well.
        std::string pattern = list == "*" ? "*" : count > 1 ? "*.{" + list + "}" : "*." + list;
        result += parts[i] + "\t" + pattern + "\n";
    }
    return result;
}

} // namespace

bool CopyPictureToClipboard(const void* TopRow, long Stride, int Width, int Height) {
    if (!fl_display || !TopRow || Width <= 0 || Height <= 0) return false;
    TSource source{static_cast<const unsigned char*>(TopRow), Stride};
    std::vector<unsigned char> rgb(std::size_t(Width) * std::size_t(Height) * 3);
    for (int y = 0; y < Height; ++y)
        ConvertRow(&source, 0, y, Width, rgb.data() + std::size_t(y) * std::size_t(Width) * 3);
    // The last argument picks the clipboard rather than the selection buffer.
    Fl::copy_image(rgb.data(), Width, Height, 1);
    return true;
}

bool RunSaveFileDialog(std::string& FileName, const std::string& InitialDir, const std::string& Filter) {
    if (!fl_display) return false;
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
    chooser.options(Fl_Native_File_Chooser::SAVEAS_CONFIRM | Fl_Native_File_Chooser::NEW_FOLDER);
    const std::string filter = FltkFilter(Filter);
    chooser.filter(filter.c_str());
    if (!InitialDir.empty()) chooser.directory(InitialDir.c_str());
    // Only the name is preset, "a.png" for "/x/a.png"; the starting folder comes from InitialDir
    // alone.
    std::size_t slash = FileName.find_last_of('/');
    const std::string preset = slash == std::string::npos ? FileName : FileName.substr(slash + 1);
    if (!preset.empty()) chooser.preset_file(preset.c_str());
    // A nonzero result means cancelled or failed, and FileName then keeps its old value.
    if (chooser.show() != 0 || !chooser.filename()) return false;
    FileName = chooser.filename();
    return true;
}
