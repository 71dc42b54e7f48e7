/*
 * Draws text, lines, boxes, polygons and anti-aliased strokes with cairo straight into 32-bit
 * pixel memory. Bind wraps that memory in a TPixelSurface; the drawing methods of TCanvas and
 * TGPGraphics take its cairo context, save the state, set source and path, draw, and restore. The
 * drawing happens while a TTouchedPixels object is alive: it copies the affected pixels first and
 * corrects their fourth bytes when it goes out of scope. Text is measured on a separate one-pixel
 * context, so measuring works with nothing bound.
 */
#include "platform/ui/Canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

// Converts the stored height to points of 1/72 inch. The sign flips because a negative height
// means the em size: -11 at 96 pixels per inch gives 8.25, rounded to 8. A positive (cell) height
// comes out as a negative size.
int TFont::Size() const {
    int ppi = PixelsPerInch > 0 ? PixelsPerInch : 96;
    return static_cast<int>(std::lround(-static_cast<double>(FHeight) * 72.0 / ppi));
}

// Stores a negative height, so SelectFont takes it as the em size: 8 points at 96 pixels per inch
// is 10.67, stored as -11, which Size turns back into 8.
void TFont::SetSize(int points) {
    int ppi = PixelsPerInch > 0 ? PixelsPerInch : 96;
    FHeight = -static_cast<int>(std::lround(static_cast<double>(points) * ppi / 72.0));
}

// Maps common Windows font names to a DejaVu family. The match is exact and case-sensitive; any
// other name passes through for cairo to resolve. The pitch counts only when the name is empty.
std::string FontFamilyFor(const std::string& name, TFontPitch pitch) {
    static const char* const sans[] = {"MS Sans Serif", "Microsoft Sans Serif", "Tahoma",         "Arial",    "Verdana",
                                       "Segoe UI",      "MS Shell Dlg",         "MS Shell Dlg 2", "Helvetica"};
    static const char* const serif[] = {"Times New Roman", "Times", "MS Serif", "Georgia"};
    static const char* const mono[] = {"Courier New", "Courier", "Lucida Console", "Consolas", "Fixedsys", "Terminal"};
    for (const char* n : sans)
        if (name == n) return "DejaVu Sans";
    for (const char* n : serif)
        if (name == n) return "DejaVu Serif";
    for (const char* n : mono)
        if (name == n) return "DejaVu Sans Mono";
    if (name.empty()) return pitch == fpFixed ? "DejaVu Sans Mono" : "DejaVu Sans";
    return name;
}

// A cairo image surface over memory the caller owns.
class TPixelSurface {
public:
    TPixelSurface(void* topRow, int stride, int width, int height)
        : FTop(static_cast<std::uint8_t*>(topRow)), FStride(stride), FWidth(width), FHeight(height) {
        // Null memory or an empty size is accepted and leaves the surface not drawable, so Bind
        // cannot fail and the drawing methods have to test Drawable.
        if (FTop && width > 0 && height > 0) {
            FSurface = cairo_image_surface_create_for_data(FTop, CAIRO_FORMAT_RGB24, width, height, stride);
            // Cairo reports a failure, such as a stride it cannot use, through an error surface
            // and not a null pointer. Turning it into null here lets Drawable be a plain null
            // test.
            if (cairo_surface_status(FSurface) != CAIRO_STATUS_SUCCESS) {
                cairo_surface_destroy(FSurface);
                FSurface = nullptr;
            }
        }
    }
    ~TPixelSurface() {
        if (FContext) cairo_destroy(FContext);
        if (FSurface) cairo_surface_destroy(FSurface);
    }
    TPixelSurface(const TPixelSurface&) = delete;
    TPixelSurface& operator=(const TPixelSurface&) = delete;

    bool Drawable() const { return FSurface != nullptr; }
    void* Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    std::uint32_t* Row(int y) const {
        // The stride is in bytes, so the step is taken on the byte pointer before the cast.
        // Widening y first keeps the product from overflowing an int and lets a negative stride
        // step to lower addresses.
        return reinterpret_cast<std::uint32_t*>(FTop + static_cast<std::ptrdiff_t>(y) * FStride);
    }
    cairo_t* Context() {
        // A context that latched an error draws nothing more: start a new one.
        if (FContext && cairo_status(FContext) != CAIRO_STATUS_SUCCESS) {
            cairo_destroy(FContext);
            FContext = nullptr;
        }
        // The context is created on first use and kept for later calls, so whoever changes its
        // state has to restore it. The result is null when there is no surface.
        if (!FContext && FSurface) FContext = cairo_create(FSurface);
        return FContext;
    }

private:
    std::uint8_t* FTop;
    int FStride;
    int FWidth;
    int FHeight;
    cairo_surface_t* FSurface = nullptr;
    cairo_t* FContext = nullptr;
};

namespace {

// Remembers the pixels of a box before cairo draws; afterwards a pixel whose
// colour changed gets a fourth byte of 0 and one whose colour did not is
// restored whole, so only drawn pixels change and 32-bit comparisons hold.
class TTouchedPixels {
public:
    // The columns a row may change, from..to exclusive, for strokes whose
    // rows cover much less than their box.
    using TRowSpan = std::pair<double, double> (*)(const void* shape, int y);

    // Takes the box in device pixels and must run before the drawing it guards. With a span
    // function each row saves just the columns that function names, still limited to the box;
    // shape is used during construction alone.
    TTouchedPixels(TPixelSurface& surface, double x0, double y0, double x1, double y1, TRowSpan span = nullptr,
                   const void* shape = nullptr)
        : FSurface(surface) {
        // The owner may have written to the memory directly, as the destructor below does too;
        // cairo has to be told before it draws on top.
        cairo_surface_mark_dirty(cairo_get_target(surface.Context()));
        // The box grows by one pixel on each side against rounding and is then cut to the surface.
        // The right edge is clamped to no less than the left, so a box wholly outside gives empty
        // rows and not negative lengths.
        int bx0 = std::clamp(static_cast<int>(std::floor(x0)) - 1, 0, surface.Width());
        FY0 = std::clamp(static_cast<int>(std::floor(y0)) - 1, 0, surface.Height());
        int bx1 = std::clamp(static_cast<int>(std::ceil(x1)) + 1, bx0, surface.Width());
        FY1 = std::clamp(static_cast<int>(std::ceil(y1)) + 1, FY0, surface.Height());
        FRows.resize(static_cast<std::size_t>(FY1 - FY0));
        for (int y = FY0; y < FY1; ++y) {
            TRow& r = FRows[y - FY0];
            r.X0 = bx0, r.X1 = bx1;
            if (span) {
                auto [a, b] = span(shape, y);
                r.X0 = std::clamp(static_cast<int>(std::floor(a)) - 1, bx0, bx1);
                r.X1 = std::clamp(static_cast<int>(std::ceil(b)) + 1, r.X0, bx1);
            }
            // Rows can differ in width, so each one records where its pixels begin in the shared
            // buffer.
            r.Offset = FSaved.size();
            FSaved.insert(FSaved.end(), surface.Row(y) + r.X0, surface.Row(y) + r.X1);
        }
    }
    ~TTouchedPixels() {
        // Drawing that cairo still holds back must reach the memory before the pixels are read
        // directly.
        cairo_surface_flush(cairo_get_target(FSurface.Context()));
        for (int y = FY0; y < FY1; ++y) {
            const TRow& r = FRows[y - FY0];
            // A row outside the surface saved nothing.
            if (r.X0 >= r.X1) continue;
            std::uint32_t* p = FSurface.Row(y) + r.X0;
            const std::uint32_t* s = FSaved.data() + r.Offset;
            for (int i = 0; i < r.X1 - r.X0; ++i) {
                if (p[i] == s[i]) continue;
                // The comparison leaves out the top byte, which cairo may write although RGB24
                // does not use it. A saved FF102030 that became 00102030 goes back to FF102030;
                // one that became FF405060 is stored as 00405060.
                p[i] = ((p[i] ^ s[i]) & 0x00FFFFFF) ? (p[i] & 0x00FFFFFF) : s[i];
            }
        }
    }
    TTouchedPixels(const TTouchedPixels&) = delete;
    TTouchedPixels& operator=(const TTouchedPixels&) = delete;

private:
    struct TRow {
        int X0, X1;
        std::size_t Offset;
    };
    // The surface is held by reference and used again in the destructor, so it has to outlive this
    // object.
    TPixelSurface& FSurface;
    int FY0, FY1;
    std::vector<TRow> FRows;
    std::vector<std::uint32_t> FSaved;
};

void SetSourceColor(cairo_t* cr, TColor color) {
    // Red sits in the lowest byte here, so 0000FF is pure red. SetSourceARGB takes the opposite
    // order, with red in bits 16 to 23 and opacity on top.
    auto c = static_cast<std::uint32_t>(ColorToRGB(color));
    cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

void SetSourceARGB(cairo_t* cr, TGPColor c) {
    cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                          (c >> 24) / 255.0);
}

// A context for measuring text when no pixels are bound.
cairo_t* MeasureContext() {
    struct Holder {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
        cairo_t* cr = cairo_create(surface);
        ~Holder() {
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
        }
    };
    // Built on the first call and shared by later ones, which is why TextExtent wraps its font
    // changes in save and restore.
    static Holder holder;
    return holder.cr;
}

struct TFontMetrics {
    // Ascent and Descent are rounded to whole pixels, so baselines and cell heights fall on pixel
    // edges; Em may keep a fraction.
    double Ascent;
    double Descent;
    double Em;
};

// Selects the font into the context and returns its integral metrics.
TFontMetrics SelectFont(cairo_t* cr, const TFont& font) {
    // Changes the font of the given context and does not undo it, so callers save the state first.
    // Measuring and drawing both go through here with the same options, which keeps TextExtent in
    // step with what ShowText draws.
    cairo_select_font_face(cr, FontFamilyFor(font.Name, font.Pitch).c_str(),
                           (font.Style & fsItalic) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           (font.Style & fsBold) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    double em;
    int h = font.Height();
    if (h < 0) {
        // A negative height is the em size itself: -11 selects 11 pixels.
        em = -h;
    } else {
        // A positive height is the cell height: scale the em to fit it.
        cairo_set_font_size(cr, 100.0);
        cairo_font_extents_t fe;
        cairo_font_extents(cr, &fe);
        double cell = fe.ascent + fe.descent;
        // The font is measured at 100 pixels and scaled in proportion: if its cell is 116 high
        // there, a height of 16 gives an em of about 13.8. Height 0 selects 11, and a cell of 0
        // cannot cause a division by zero.
        em = (h == 0 ? 11.0 : h * 100.0 / (cell > 0 ? cell : 100.0));
    }
    em = std::clamp(em, 1.0, 4096.0);
    cairo_set_font_size(cr, em);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    return {std::round(fe.ascent), std::round(fe.descent), em};
}

double Advance(cairo_t* cr, const std::string& text) {
    if (text.empty()) return 0;
    cairo_text_extents_t te;
    cairo_text_extents(cr, text.c_str(), &te);
    // The advance is the distance to the next character's origin and not the width of the ink, so
    // trailing spaces count.
    return te.x_advance;
}

// Text without "&" prefixes, and the byte range of the underlined character.
struct TPrefixedText {
    std::string Plain;
    std::size_t UnderlineStart = std::string::npos;
    std::size_t UnderlineEnd = std::string::npos;
};

// Drops each "&" that has a character after it and marks the first such character for underlining.
// "Save &As" becomes "Save As" with the range 5 to 6, "&&" becomes a single "&", and a lone "&" at
// the end stays.
TPrefixedText StripPrefixes(const std::string& text) {
    TPrefixedText r;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&' && r.UnderlineStart == std::string::npos) {
                r.UnderlineStart = r.Plain.size();
                std::size_t n = 1;
                // The UTF-8 lead byte tells how many bytes the character has, so the range covers
                // a whole character. If the text ends early, append copies what is left and the
                // end follows from the real length.
                auto lead = static_cast<unsigned char>(text[i]);
                if (lead >= 0xF0)
                    n = 4;
                else if (lead >= 0xE0)
                    n = 3;
                else if (lead >= 0xC0)
                    n = 2;
                r.Plain.append(text, i, n);
                r.UnderlineEnd = r.Plain.size();
                i += n - 1;
                continue;
            }
        }
        r.Plain += text[i];
    }
    return r;
}

void FillBox(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_fill(cr);
}

// An 8 x 8 hatch tile in the brush colour with clear gaps.
cairo_pattern_t* HatchPattern(TBrushStyle style, TColor color) {
    // The tile has an alpha channel and starts transparent, so what lies under the gaps of the
    // hatch stays visible.
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_t* cr = cairo_create(tile);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    SetSourceColor(cr, color);
    auto dot = [cr](int x, int y) { FillBox(cr, x, y, x + 1, y + 1); };
    for (int i = 0; i < 8; ++i) {
        if (style == bsHorizontal || style == bsCross) dot(i, 7);
        if (style == bsVertical || style == bsCross) dot(0, i);
        // This diagonal runs from the top right corner to the bottom left, the next one from top
        // left to bottom right. Both reach the tile's corners, so repeated tiles join into
        // unbroken lines.
        if (style == bsFDiagonal || style == bsDiagCross) dot(7 - i, i);
        if (style == bsBDiagonal || style == bsDiagCross) dot(i, i);
    }
    cairo_destroy(cr);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    // The pattern keeps its own reference to the tile, so ours can go. SetBrushSource drops the
    // pattern in the same way once the context holds it.
    cairo_surface_destroy(tile);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    return pattern;
}

// Sets the brush as the source; false for a clear brush.
bool SetBrushSource(cairo_t* cr, const TBrush& brush) {
    // On false the source of the context is unchanged, so the caller must skip the fill or it
    // would draw in an earlier colour.
    if (brush.Style == bsClear || brush.Color == clNone) return false;
    if (brush.Style == bsSolid) {
        SetSourceColor(cr, brush.Color);
    } else {
        cairo_pattern_t* pattern = HatchPattern(brush.Style, brush.Color);
        // The pattern is anchored at the canvas origin and not at the shape, so hatched areas next
        // to each other line up.
        cairo_set_source(cr, pattern);
        cairo_pattern_destroy(pattern);
    }
    return true;
}

bool SetPenSource(cairo_t* cr, const TPen& pen) {
    if (pen.Style == psClear || pen.Color == clNone) return false;
    SetSourceColor(cr, pen.Color);
    // A width of 0 or less still draws a line of one pixel.
    cairo_set_line_width(cr, std::max(pen.Width, 1));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    return true;
}

} // namespace

TCanvas::TCanvas() = default;
TCanvas::~TCanvas() = default;

// Replaces an earlier binding. The memory is neither copied nor freed here, so it must stay valid
// until Unbind, the next Bind or the end of the canvas.
void TCanvas::Bind(void* topRow, int stride, int width, int height) {
    FSurface = std::make_unique<TPixelSurface>(topRow, stride, width, height);
    ++FGeneration;
}

void TCanvas::Unbind() {
    FSurface.reset();
}

const void* TCanvas::Handle() const {
    // A bound but unusable surface gives null too, just as if nothing were bound.
    return FSurface && FSurface->Drawable() ? FSurface.get() : nullptr;
}

int TCanvas::TextWidth(const std::string& text) const {
    return TextExtent(text).cx;
}

int TCanvas::TextHeight(const std::string& text) const {
    return TextExtent(text).cy;
}

// Measures the text as one line with "&" taken literally. The height comes from the font alone, so
// empty text has width 0 and a full line height.
TSize TCanvas::TextExtent(const std::string& text) const {
    cairo_t* cr = MeasureContext();
    cairo_save(cr);
    TFontMetrics m = SelectFont(cr, Font);
    double w = Advance(cr, text);
    cairo_restore(cr);
    return {static_cast<std::int32_t>(std::lround(w)), static_cast<std::int32_t>(m.Ascent + m.Descent)};
}

namespace {

// x and y are the top left corner of the text cell; the baseline lies Ascent below y. A solid
// brush paints the cell behind the glyphs first, any other brush leaves the background as it is.
void ShowText(TPixelSurface& surface, const TFont& font, const TBrush& brush, int x, int y, const TPrefixedText& text) {
    cairo_t* cr = surface.Context();
    cairo_save(cr);
    TFontMetrics m = SelectFont(cr, font);
    double w = Advance(cr, text.Plain);
    double h = m.Ascent + m.Descent;
    bool opaque = brush.Style == bsSolid && brush.Color != clNone;
    {
        // Slanted or overhanging glyphs can leave the cell, so the box is an em larger on every
        // side.
        TTouchedPixels touched(surface, x - m.Em, y - m.Em, x + w + m.Em, y + h + m.Em);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        if (opaque) {
            SetSourceColor(cr, brush.Color);
            FillBox(cr, x, y, x + std::lround(w), y + h);
        }
        SetSourceColor(cr, font.Color);
        cairo_move_to(cr, x, y + m.Ascent);
        cairo_show_text(cr, text.Plain.c_str());
        // Line thickness grows with the font and is at least one pixel: an em of 11 gives 1, an em
        // of 28 gives 2.
        double thickness = std::max(1.0, std::round(m.Em / 14.0));
        double under = y + m.Ascent + std::max(1.0, std::round(m.Descent / 2.0));
        if (font.Style & fsUnderline) FillBox(cr, x, under, x + std::lround(w), under + thickness);
        if (font.Style & fsStrikeOut) {
            double strike = y + std::round(m.Ascent * 0.65);
            FillBox(cr, x, strike, x + std::lround(w), strike + thickness);
        }
        // With an underlined font the full line already covers the marked character.
        if (text.UnderlineStart != std::string::npos && !(font.Style & fsUnderline)) {
            // The ends of the mark are the widths of the text before the character and of the text
            // up to and including it, measured in the font selected above.
            double u0 = std::lround(Advance(cr, text.Plain.substr(0, text.UnderlineStart)));
            double u1 = std::lround(Advance(cr, text.Plain.substr(0, text.UnderlineEnd)));
            FillBox(cr, x + u0, under, x + u1, under + thickness);
        }
    }
    cairo_restore(cr);
}

} // namespace

void TCanvas::TextOut(int x, int y, const std::string& text) {
    // Returning here also leaves PenPos alone; otherwise it moves to the right end of the text, at
    // the same y.
    if (!FSurface || !FSurface->Drawable() || text.empty()) return;
    TPrefixedText plain;
    plain.Plain = text;
    ShowText(*FSurface, Font, Brush, x, y, plain);
    PenPos = {x + TextWidth(text), y};
}

// Lays the text out as a single line and returns its height, whether or not it can be drawn. With
// DT_CALCRECT it resizes the rectangle from its top left corner and draws nothing.
int TCanvas::DrawText(const std::string& text, TRect& rect, unsigned format) {
    TPrefixedText t;
    if (format & DT_NOPREFIX)
        t.Plain = text;
    else
        t = StripPrefixes(text);
    TSize size = TextExtent(t.Plain);
    if (format & DT_CALCRECT) {
        rect.Right = rect.Left + size.cx;
        rect.Bottom = rect.Top + size.cy;
        return size.cy;
    }
    int x = rect.Left;
    // DT_RIGHT wins over DT_CENTER. Centring text 40 wide between 10 and 110 starts it at 40; text
    // wider than the rectangle sticks out on both sides.
    if (format & DT_RIGHT)
        x = rect.Right - size.cx;
    else if (format & DT_CENTER)
        x = rect.Left + (rect.Right - rect.Left - size.cx) / 2;
    int y = rect.Top;
    // Vertical alignment counts only together with DT_SINGLELINE; without it the text starts at
    // the top.
    if (format & DT_SINGLELINE) {
        if (format & DT_BOTTOM)
            y = rect.Bottom - size.cy;
        else if (format & DT_VCENTER)
            y = rect.Top + (rect.Bottom - rect.Top - size.cy) / 2;
    }
    if (!FSurface || !FSurface->Drawable() || t.Plain.empty()) return size.cy;
    cairo_t* cr = FSurface->Context();
    // This save holds the clip. ShowText saves and restores once more inside it, so the clip lasts
    // for the whole text and ends with the restore below.
    cairo_save(cr);
    if (!(format & DT_NOCLIP)) {
        cairo_rectangle(cr, rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top);
        cairo_clip(cr);
    }
    ShowText(*FSurface, Font, Brush, x, y, t);
    cairo_restore(cr);
    return size.cy;
}

void TCanvas::FillRect(const TRect& rect) {
    // Right and bottom are exclusive. An empty or reversed rectangle draws nothing, whereas
    // Rectangle swaps reversed corners.
    if (!FSurface || !FSurface->Drawable() || rect.Right <= rect.Left || rect.Bottom <= rect.Top) return;
    cairo_t* cr = FSurface->Context();
    cairo_save(cr);
    if (SetBrushSource(cr, Brush)) {
        TTouchedPixels touched(*FSurface, rect.Left, rect.Top, rect.Right, rect.Bottom);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        FillBox(cr, rect.Left, rect.Top, rect.Right, rect.Bottom);
    }
    cairo_restore(cr);
}

void TCanvas::MoveTo(int x, int y) {
    PenPos = {x, y};
}

void TCanvas::LineTo(int x, int y) {
    TPoint from = PenPos;
    // The position moves before the surface is checked, so a chain of LineTo calls keeps its place
    // even when nothing can be drawn.
    PenPos = {x, y};
    if (!FSurface || !FSurface->Drawable()) return;
    cairo_t* cr = FSurface->Context();
    cairo_save(cr);
    if (SetPenSource(cr, Pen)) {
        // GDI leaves the end point out; a butt cap at the pixel centres does the same.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        double w = Pen.Width;
        TTouchedPixels touched(*FSurface, std::min(from.X, x) - w, std::min(from.Y, y) - w, std::max(from.X, x) + w,
                               std::max(from.Y, y) + w);
        double dx = x - from.X, dy = y - from.Y, len = std::hypot(dx, dy);
        if (len > 0) {
            // Both ends move back half a pixel along the line. From 0 to 3 in a row the stroke
            // runs from 0.0 to 3.0, so it covers columns 0 to 2 and leaves out column 3. The
            // length check avoids dividing by zero and makes a line to the same point draw
            // nothing.
            cairo_move_to(cr, from.X + 0.5 - dx / len * 0.5, from.Y + 0.5 - dy / len * 0.5);
            cairo_line_to(cr, x + 0.5 - dx / len * 0.5, y + 0.5 - dy / len * 0.5);
            cairo_stroke(cr);
        }
    }
    cairo_restore(cr);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    if (!FSurface || !FSurface->Drawable()) return;
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    cairo_t* cr = FSurface->Context();
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    {
        TTouchedPixels touched(*FSurface, x1, y1, x2, y2);
        if (SetBrushSource(cr, Brush)) FillBox(cr, x1, y1, x2, y2);
        if (SetPenSource(cr, Pen) && x2 - x1 >= 1 && y2 - y1 >= 1) {
            // The path runs through pixel centres, one pixel short of the exclusive corner. For 0
            // to 10 it goes from 0.5 to 9.5, so a one-pixel pen fills columns 0 and 9, inside the
            // area the brush covered.
            cairo_rectangle(cr, x1 + 0.5, y1 + 0.5, x2 - x1 - 1, y2 - y1 - 1);
            cairo_stroke(cr);
        }
    }
    cairo_restore(cr);
}

void TCanvas::Polygon(std::span<const TPoint> points) {
    if (!FSurface || !FSurface->Drawable() || points.empty()) return;
    cairo_t* cr = FSurface->Context();
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // The bounds start from the first point, which is why an empty list has to return earlier.
    int x0 = points[0].X, x1 = x0, y0 = points[0].Y, y1 = y0;
    for (const TPoint& p : points) {
        x0 = std::min(x0, p.X), x1 = std::max(x1, p.X);
        y0 = std::min(y0, p.Y), y1 = std::max(y1, p.Y);
    }
    double w = Pen.Width + 1;
    {
        TTouchedPixels touched(*FSurface, x0 - w, y0 - w, x1 + w, y1 + w);
        // Cairo's fill and stroke each consume the path, so it is built anew for the outline. On
        // an empty path the first cairo_line_to acts as a move.
        auto path = [&] {
            cairo_new_path(cr);
            for (const TPoint& p : points) cairo_line_to(cr, p.X + 0.5, p.Y + 0.5);
            cairo_close_path(cr);
        };
        if (SetBrushSource(cr, Brush)) {
            path();
            cairo_fill(cr);
        }
        if (SetPenSource(cr, Pen)) {
            path();
            cairo_stroke(cr);
        }
    }
    cairo_restore(cr);
}

namespace {

// The context for an anti-aliased stroke, moved so pixel centres lie on integers.
cairo_t* BeginStroke(TPixelSurface* surface, TGPColor color, float width) {
    // Written as a negation so that a width that is not a number is refused as well. A null result
    // means nothing was saved; any other result leaves one saved state for the caller to restore,
    // in most cases through Finish.
    if (!surface || !surface->Drawable() || !(width > 0)) return nullptr;
    cairo_t* cr = surface->Context();
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    // A line of width 1 at x = 5 now covers 5.0 to 6.0, exactly column 5, and comes out sharp.
    cairo_translate(cr, 0.5, 0.5);
    SetSourceARGB(cr, color);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    return cr;
}

// Draws the current path, then clears it and restores the state BeginStroke saved. An empty or
// non-finite extent skips the drawing but not the cleanup.
void Finish(TPixelSurface& surface, cairo_t* cr, bool fill) {
    double x0, y0, x1, y1;
    if (fill)
        cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
    else
        cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
    // The extents come in user coordinates, while TTouchedPixels needs device pixels, so the
    // half-pixel shift is added here.
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    if (std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1) && x1 > x0 && y1 > y0) {
        TTouchedPixels touched(surface, x0, y0, x1, y1);
        if (fill)
            cairo_fill(cr);
        else
            cairo_stroke(cr);
    }
    // The path is not part of the state that save and restore handle; when the drawing was skipped
    // it would otherwise run into the next shape.
    cairo_new_path(cr);
    cairo_restore(cr);
}

bool Finite(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

} // namespace

namespace {

// A straight stroke in device coordinates and the reach of its pixels.
struct TSegment {
    double X1, Y1, X2, Y2, Reach;
};

// Every pixel of the stroke lies within Reach of a point of the segment in
// both x and y, so a row's columns follow from the part of the segment near it.
std::pair<double, double> SegmentRowSpan(const void* shape, int y) {
    const auto& s = *static_cast<const TSegment*>(shape);
    // Row y covers y to y + 1, widened by Reach. For a segment from (0,0) to (100,100) with Reach
    // 2, row 50 looks at 48 to 53, which gives columns 46 to 55 and not the full 100.
    double lo = y - s.Reach, hi = y + 1 + s.Reach;
    double t0 = 0, t1 = 1;
    double dy = s.Y2 - s.Y1;
    // A level line has no usable slope to divide by; it keeps its whole length for every row.
    if (std::fabs(dy) > 1e-9) {
        double a = (lo - s.Y1) / dy, b = (hi - s.Y1) / dy;
        // For a segment that runs upwards the two limits come out in reverse order.
        if (a > b) std::swap(a, b);
        t0 = std::max(0.0, a), t1 = std::min(1.0, b);
        // The segment stays clear of this row. After the caller's clamping, this span saves at
        // most column 0.
        if (t0 > t1) return {0, 0};
    }
    double xa = s.X1 + (s.X2 - s.X1) * t0, xb = s.X1 + (s.X2 - s.X1) * t1;
    return {std::min(xa, xb) - s.Reach, std::max(xa, xb) + s.Reach};
}

} // namespace

// Does the work of Finish itself so that it can pass a row span: a long diagonal has a large
// bounding box but touches few pixels in each row, and just those are saved and compared.
void TGPGraphics::DrawLine(TGPColor color, float width, float x1, float y1, float x2, float y2) {
    if (!Finite({width, x1, y1, x2, y2})) return;
    TPixelSurface* surface = FCanvas.Surface();
    cairo_t* cr = BeginStroke(surface, color, width);
    if (!cr) return;
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    double x0, y0, xe, ye;
    cairo_stroke_extents(cr, &x0, &y0, &xe, &ye);
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &xe, &ye);
    if (std::isfinite(x0) && std::isfinite(y0) && std::isfinite(xe) && std::isfinite(ye) && xe > x0 && ye > y0) {
        // The segment is given in device pixels, so it repeats the half-pixel shift of
        // BeginStroke. Reach is half the width plus a margin of 1.5.
        TSegment segment{x1 + 0.5, y1 + 0.5, x2 + 0.5, y2 + 0.5, width / 2.0 + 1.5};
        TTouchedPixels touched(*surface, x0, y0, xe, ye, SegmentRowSpan, &segment);
        cairo_stroke(cr);
    }
    cairo_new_path(cr);
    cairo_restore(cr);
}

void TGPGraphics::DrawRectangle(TGPColor color, float width, float x, float y, float w, float h) {
    // A width of 4 at x = 0 strokes columns 0 and 4, so the outline spans w + 1 pixels, unlike
    // TCanvas::Rectangle with its exclusive corner.
    if (!Finite({width, x, y, w, h}) || w < 0 || h < 0) return;
    cairo_t* cr = BeginStroke(FCanvas.Surface(), color, width);
    if (!cr) return;
    cairo_rectangle(cr, x, y, w, h);
    Finish(*FCanvas.Surface(), cr, false);
}

void TGPGraphics::DrawEllipse(TGPColor color, float width, float x, float y, float w, float h) {
    // A zero width or height would make the scale below impossible to invert, which puts a cairo
    // context into an error state.
    if (!Finite({width, x, y, w, h}) || w == 0 || h == 0) return;
    cairo_t* cr = BeginStroke(FCanvas.Surface(), color, width);
    if (!cr) return;
    cairo_save(cr);
    cairo_translate(cr, x + w / 2.0, y + h / 2.0);
    cairo_scale(cr, w / 2.0, h / 2.0);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // The scale must be gone before the stroke, or the line width would be stretched with the
    // ellipse. The path keeps its shape because its points were transformed as they were added.
    cairo_restore(cr);
    Finish(*FCanvas.Surface(), cr, false);
}

void TGPGraphics::FillPolygon(TGPColor color, std::span<const TGPPointF> points) {
    if (points.size() < 3) return;
    for (const TGPPointF& p : points)
        if (!Finite({p.X, p.Y})) return;
    // The width of 1 merely passes the check in BeginStroke; a fill does not use it. The
    // half-pixel shift applies to the filled edges as well.
    cairo_t* cr = BeginStroke(FCanvas.Surface(), color, 1.0f);
    if (!cr) return;
    for (const TGPPointF& p : points) cairo_line_to(cr, p.X, p.Y);
    cairo_close_path(cr);
    Finish(*FCanvas.Surface(), cr, true);
}
