#pragma once

// The colour window: red, green and blue, hue, lightness and saturation, each
// typed or picked on a slider, the whole value typed, 36 basic colours, the
// system colours and "None" from the popup menu, and the previous, default or
// bit-depth-reduced colour. Without a callback the window is modal and hands
// the colour back on OK; with one it stays on top, modeless, and reports every
// change at once (Cancel then restores the starting colour through it).

#include "base/uTypes.h"
#include "controls/uDForm.h"
#include "graphics/uColor.h"
#include "graphics/uDBitmap.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StdControls.h"

#include <array>
#include <memory>
#include <string>

class TDButton;
class TDEdit;
class TDImage;
class TDLabel;
class TParserMessages;

// Reports a colour of the modeless window.
using TOnApplyColor = void (*)(TColor Color);

// The swatch colours, Index 0..35.
TColor BasicColor(int Index);
// The entry of the 16-colour palette nearest to the colour's RGB value (the
// later one on a tie).
TColor NearestPaletteColor(TColor Color);
// The colour as a display of that many bits per pixel shows it (1, 4, 15, 18,
// 24; anything else leaves it as it is).
TColor ReduceColor(TColor Color, int Bits);
// The button shows its colour: the colour's name or "$" value as caption, in a
// font colour that stands out on it.
void UpdateColorButton(TDButton& Button);

// The slider arithmetic: the value (0..255) and the hue (0..1529) picked at
// client X of a slider ControlWidth wide whose back buffer is BufferWidth wide.
int SliderPickValue(int X, int ControlWidth, int BufferWidth);
int SliderPickHue(int X, int ControlWidth, int BufferWidth);

// The highlight frame around the current swatch: a border of four strips.
class TShapeBorder {
public:
    TShapeBorder(TComponent& Owner, TWinControl& Parent, TColor Color, int PenWidth);
    void SetBounds(int Left, int Top, int Width, int Height);
    void SetVisible(bool Value);
    bool Visible() const { return FVisible; }
    TRect BoundsRect() const { return FBounds; }

private:
    std::array<TPanel*, 4> FStrips{};
    int FPen;
    bool FVisible = true;
    TRect FBounds{};
};

class TfGColor : public TDForm {
public:
    explicit TfGColor(TComponent* owner);
    ~TfGColor() override;

    TDLabel* LabelR;
    TDLabel* LabelG;
    TDLabel* LabelB;
    TDLabel* LabelRGB;
    TDLabel* LabelH;
    TDLabel* LabelL;
    TDLabel* LabelS;
    TDEdit* EditR;
    TDEdit* EditG;
    TDEdit* EditB;
    TDEdit* EditRGBA;
    TDEdit* EditH;
    TDEdit* EditL;
    TDEdit* EditS;
    TDImage* ImageR;
    TDImage* ImageG;
    TDImage* ImageB;
    TDImage* ImageH;
    TDImage* ImageL;
    TDImage* ImageS;
    TDButton* ButtonR;
    TDButton* ButtonG;
    TDButton* ButtonB;
    TLabel* LabelDefault;
    TDButton* PanelDefaultColor;
    TLabel* LabelPrevious;
    TDButton* PanelPrevious;
    TLabel* LabelCurrent;
    TDButton* PanelCurrent;
    TLabel* LabelNowXBit;
    TComboBox* ComboBoxBitDepth;
    TDButton* PanelNowBitColor;
    TLabel* LabelFormat;
    TComboBox* ComboBoxNF;
    TPanel* BevelBasicColors;
    std::unique_ptr<TShapeBorder> ShapeBorder;
    TDButton* ButtonOk;
    TDButton* ButtonCancel;
    TDButton* ButtonApply;
    TPopupMenu* PopupMenu1;

    void FormCreate(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormDestroy(TObject* Sender);
    void EditChange(TObject* Sender);
    void ImageFill(TObject* Sender);
    void ImageMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void ImageMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void ButtonRGBAClick(TObject* Sender);
    void ColorClick(TObject* Sender);
    void AdvancedDraw(TObject* Sender, TMenuSurface& ACanvas, const TRect& ARect, TMenuDrawState State);
    void PanelDefaultColorClick(TObject* Sender);
    void PanelPreviousClick(TObject* Sender);
    void PanelNowBitColorClick(TObject* Sender);
    void ComboBoxBitDepthChange(TObject* Sender);
    void ComboBoxNFChange(TObject* Sender);
    void ButtonOkClick(TObject* Sender);
    void ButtonCancelClick(TObject* Sender);

    // Reads (Save false) or writes the two list selections.
    void RWOptions(bool Save);

    TColor NowColor() const { return FNowColor; }
    TRGBA NowRGBValue() const { return NowRGB; }
    THLSColor NowHLSValue() const { return NowHLS; }
    TColor CurrentColor() const { return CurColor; }
    TColor DefaultColor() const { return DefColor; }
    // The swatches, made on the first GetColor.
    TDLabel* Swatch(int Index) const { return PanelColor.at(static_cast<std::size_t>(Index)); }
    // The bits of the depth chosen for the reduced colour.
    int SelectedBits() const;

private:
    friend bool GetColor(const std::string& Caption, TColor& Color, TColor DefaultColor, TOnApplyColor OnApply);

    void CreateSwatches();
    void Open(const std::string& Caption, TColor Color, TColor Default, TOnApplyColor Apply);
    void SetNowColor(TColor Color);
    bool SetRGB(TRGBA Value);
    bool SetHLS(THLSColor Value);
    void UpdatePanels();
    void UpdateEdits(const TDEdit* Except);
    void ApplyColor();
    void UpdateAll();
    void Pick(TDImage& Image, int X);
    void ShowPopup(TControl& Control, int X, int Y);

    std::unique_ptr<TParserMessages> Messages;
    TColor CurColor = clBlack;
    TColor DefColor = clBlack;
    TOnApplyColor OnApply = nullptr;
    TColor FNowColor = clBlack;
    TRGBA NowRGB{};
    THLSColor NowHLS{};
    std::array<TDLabel*, 36> PanelColor{};
};

// Shows the shared window for Color. Without OnApply: True and the new colour
// on OK, else False with Color unchanged. With OnApply: True at once, Color
// unchanged; the colours go to OnApply only.
bool GetColor(const std::string& Caption, TColor& Color, TColor DefaultColor, TOnApplyColor OnApply = nullptr);

// The shared window; nullptr before the first GetColor and after its owner freed it.
TfGColor* GetColorWindow();
