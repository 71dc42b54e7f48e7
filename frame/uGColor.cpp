/*
 * Runs a colour picker window that edits one colour as red, green and blue, as hue, lightness and
 * saturation, or as one 32-bit number. Input from fields, sliders, swatches, menu items and
 * buttons goes through SetNowColor, SetRGB or SetHLS, which keep the three stored forms of the
 * colour in step. The panels, sliders and fields are then redrawn from these forms, and the result
 * goes to OnApply when there is one. GetColor is the way in: it obtains the shared window, lets
 * Open reset it and shows it either with a callback or as a modal question.
 */
#include "frame/uGColor.h"

#include "base/uDIniFile.h"
#include "base/uDictionary.h"
#include "base/uMath.h"
#include "base/uOutputFormat.h"
#include "controls/uDButton.h"
#include "controls/uDEdit.h"
#include "controls/uDImage.h"
#include "controls/uDLabel.h"
#include "controls/uMenus.h"
#include "evaluator/uInputFormat.h"
#include "evaluator/uParserMsg.h"
#include "frame/InputWindow.h"
#include "frame/uAPI.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace {

constexpr const char* OptionsSection = "ColorDialog";
// The list box is filled in this order and SelectedBits uses the selected index to look up the
// depth here, so a new depth also needs a case in ReduceColor.
constexpr int BitDepths[] = {1, 4, 15, 18, 24, 32};
// Two rows of 12 hues and a third row of 12 greys and fixed colours; BasicColor has to know each
// index below this count.
constexpr int SwatchCount = 36;

// Built on first use and shared by later calls. The window's destructor takes itself out again
// through Forget.
TSharedInputWindow<TfGColor>& TheWindow() {
    static TSharedInputWindow<TfGColor> Window;
    return Window;
}

// Base 16 without grouping while alive; base 10 with grouping again after it,
// also after an error.
class THexNumbers {
public:
    // Grouping is off because a separator inside hexadecimal digits would spoil the number. The
    // destructor switches it on without looking at its earlier state, so these objects must not be
    // nested.
    THexNumbers() : FBase(16) { SetUseGroupSeparator(false); }
    ~THexNumbers() { SetUseGroupSeparator(true); }
    // A copy would end the hexadecimal mode a second time, at a moment of its own.
    THexNumbers(const THexNumbers&) = delete;
    THexNumbers& operator=(const THexNumbers&) = delete;

private:
    TNumberBase FBase;
};

struct TPaletteEntry {
    U1 R, G, B;
};
// The order matters: on equal distance NearestPaletteColor takes the later entry.
constexpr TPaletteEntry Palette16[16] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// Red sits in the low byte and blue in the third, so Rgb(255, 0, 0) is 0x0000FF. The arguments are
// not masked: a value outside 0 to 255 would spill into the neighbouring channels.
TColor Rgb(int R, int G, int B) {
    return static_cast<TColor>(U4(R) | (U4(G) << 8) | (U4(B) << 16));
}
int RedOf(TColor C) {
    return static_cast<int>(static_cast<U4>(C) & 0xFF);
}
int GreenOf(TColor C) {
    return static_cast<int>((static_cast<U4>(C) >> 8) & 0xFF);
}
int BlueOf(TColor C) {
    return static_cast<int>((static_cast<U4>(C) >> 16) & 0xFF);
}

// System colours are resolved by ColorToRGB first, as their own value holds no channels that Map
// could work on.
TColor MapChannels(TColor Color, int (*Map)(int)) {
    const TColor C = ColorToRGB(Color);
    return Rgb(Map(RedOf(C)), Map(GreenOf(C)), Map(BlueOf(C)));
}

// Drops the top byte, so that what is left is a plain colour of three channels.
TColor PlainColor(TRGBA Value) {
    return static_cast<TColor>(Value.C & 0x00FFFFFF);
}

// The product is formed in floating point, so it cannot overflow an int before the division.
// Denominator must not be zero; the callers see to that by leaving early on an empty width or by
// using at least 1.
int RoundScaled(int Value, int Numerator, int Denominator) {
    return RoundToIntSaturated(Extended(Value) * Numerator / Denominator);
}

// One entry of the popup menu: the component name, the index handed to SystemColor (-1 for clNone)
// and the text shown.
struct TSystemColorItem {
    const char* Name;
    int Tag;
    const char* Caption;
};
constexpr TSystemColorItem SystemColorItems[] = {
    {"clScrollBar1", 0, "ScrollBar"},
    {"clBackground", 1, "Background"},
    {"clActiveCaption1", 2, "ActiveCaption"},
    {"clInactiveCaption1", 3, "InactiveCaption"},
    {"clMenu1", 4, "Menu"},
    {"clWindow1", 5, "Window"},
    {"clWindowFrame1", 6, "WindowFrame"},
    {"clMenuText1", 7, "MenuText"},
    {"clWindowText1", 8, "WindowText"},
    {"clCaptionText1", 9, "CaptionText"},
    {"clActiveBorder1", 10, "ActiveBorder"},
    {"clInactiveBorder1", 11, "InactiveBorder"},
    {"clAppWorkSpace1", 12, "AppWorkSpace"},
    {"clHighlight1", 13, "Highlight"},
    {"clHighlightText1", 14, "HighlightText"},
    {"clBtnFace1", 15, "BtnFace"},
    {"clBtnShadow1", 16, "BtnShadow"},
    {"clGrayText1", 17, "GrayText"},
    {"clBtnText1", 18, "BtnText"},
    {"clInactiveCaptionText1", 19, "InactiveCaptionText"},
    {"clBtnHighlight1", 20, "BtnHighlight"},
    {"cl3DDkShadow1", 21, "3DDkShadow"},
    {"cl3DLight1", 22, "3DLight"},
    {"clInfoText1", 23, "InfoText"},
    {"clInfoBk1", 24, "InfoBk"},
    {"clNone1", -1, "None"},
};

TColor ItemColor(int Tag) {
    return Tag < 0 ? clNone : SystemColor(Tag);
}

// Layout: the slider rows from the top, the lower part below them.
constexpr int RowTop = 8;
constexpr int RowStep = 24;
constexpr int EditLeft = 76;
constexpr int SliderLeft = 148;
// Seven rows of 24 pixels from 8 on end at 176, which leaves a gap of 8 pixels above the lower
// part.
constexpr int LowerTop = 184;

} // namespace

// Gives the colour of a swatch from its index alone. Both the painting of the swatches and the
// search for the marked one rely on getting the same answer for the same index.
TColor BasicColor(int Index) {
    if (Index >= 0 && Index < 24) {
        const int K = Index % 12;
        // The hues lie 127.5 apart, and the subtracted term makes the halves round up and down in
        // turn: K of 1, 2, 3, 4 and 5 gives 128, 255, 382, 510 and 638. Adding 12 to Index leaves
        // the term as it was, so the second row repeats the hues of the first.
        const int Hue = (K * 255 + 1 - ((Index / 2) % 2)) / 2;
        const TColor C = SpectrumColor(Hue);
        if (Index < 12) return C;
        // The second row is the first at half strength, rounded up: 255 becomes 128 and 0 stays 0.
        return MapChannels(C, [](int V) { return (V + 1) / 2; });
    }
    if (Index == 24) return clBlack;
    if (Index >= 25 && Index <= 31) {
        // Greys in steps of 32, from 64 at index 25 to 224 at index 30. Index 31 would give 256
        // and is capped at 255.
        const int V = std::min((Index - 23) * 32, 255);
        return Rgb(V, V, V);
    }
    // These literals hold blue in the high byte: 0xF0CAA6 is red A6, green CA, blue F0. An index
    // outside the table ends as black.
    switch (Index) {
    case 32: return 0xC0DCC0;
    case 33: return 0xF0CAA6;
    case 34: return 0xF0FBFF;
    case 35: return 0xA4A0A0;
    default: return clBlack;
    }
}

// Distance is the sum of the three channel differences.
TColor NearestPaletteColor(TColor Color) {
    const TColor C = ColorToRGB(Color);
    int Best = 0;
    int BestDistance = -1;
    for (int I = 0; I < 16; ++I) {
        const TPaletteEntry& P = Palette16[I];
        const int D = std::abs(RedOf(C) - P.R) + std::abs(GreenOf(C) - P.G) + std::abs(BlueOf(C) - P.B);
        // A negative BestDistance means that nothing has been compared yet. With <= the later
        // entry wins a tie: (64, 0, 0) is 64 away from both black and (128, 0, 0), and the result
        // is (128, 0, 0).
        if (BestDistance < 0 || D <= BestDistance) {
            Best = I;
            BestDistance = D;
        }
    }
    return Rgb(Palette16[Best].R, Palette16[Best].G, Palette16[Best].B);
}

TColor ReduceColor(TColor Color, int Bits) {
    switch (Bits) {
    case 1: return ContrastColor(ContrastColor(Color));
    case 4: return NearestPaletteColor(Color);
    // Five bits per channel are kept and spread over 0 to 255 again: 200 / 8 is 25, and 25 * 255 /
    // 31 is 205. Multiplying before dividing keeps full white at 255.
    case 15: return MapChannels(Color, [](int V) { return V / 8 * 255 / 31; });
    // The same with six bits: 200 / 4 is 50, and 50 * 255 / 63 is 202.
    case 18: return MapChannels(Color, [](int V) { return V / 4 * 255 / 63; });
    case 24: return static_cast<TColor>(static_cast<U4>(Color) & 0x00FFFFFF);
    default: return Color;
    }
}

// Reads the colour from the button itself, so SetColor has to come first. clNone has no shade to
// contrast with and gets the normal window text colour.
void UpdateColorButton(TDButton& Button) {
    const TColor Color = Button.Color();
    TFont Font = Button.Font();
    Font.Color = Color == clNone ? clWindowText : ContrastColor(Color);
    Button.SetFont(Font);
    Button.SetCaption(ColorToString(Color));
    Button.Invalidate();
}

// Turns a mouse position into a channel value. A drag may report positions outside the control,
// hence the first clamp, whose inner max keeps its bounds in order for a control of no width. In a
// buffer 128 wide, X = 64 gives 128; X = 127 gives 254.
int SliderPickValue(int X, int ControlWidth, int BufferWidth) {
    if (BufferWidth <= 0) return 0;
    X = std::clamp(X, 0, std::max(ControlWidth - 1, 0));
    return std::clamp(RoundScaled(X, 256, BufferWidth), 0, 255);
}

// As SliderPickValue, but over the hue range, with HueSteps - 1 as the highest result.
int SliderPickHue(int X, int ControlWidth, int BufferWidth) {
    if (BufferWidth <= 0) return 0;
    X = std::clamp(X, 0, std::max(ControlWidth - 1, 0));
    return std::clamp(RoundScaled(X, HueSteps, BufferWidth), 0, HueSteps - 1);
}

// Draws a hollow frame out of four borderless panels, so that what lies inside stays visible and
// can be clicked. Owner makes the strips; they have no place until SetBounds is called.
TShapeBorder::TShapeBorder(TComponent& Owner, TWinControl& Parent, TColor Color, int PenWidth) : FPen(PenWidth) {
    for (TPanel*& Strip : FStrips) {
        Strip = Owner.Make<TPanel>();
        Strip->SetParent(&Parent);
        Strip->SetBevelOuter(bvNone);
        Strip->SetColor(Color);
    }
}

// The strips are top, bottom, left and right. The side strips fit between the other two: at (14,
// 190) with size 20 by 20 and pen 2, the top is at 190, the bottom at 208 and the sides run from
// 192 for 16 pixels. A height below two pens gives sides of height 0.
void TShapeBorder::SetBounds(int Left, int Top, int Width, int Height) {
    FBounds = {Left, Top, Left + Width, Top + Height};
    const int Inner = std::max(Height - 2 * FPen, 0);
    FStrips[0]->SetBounds(Left, Top, Width, FPen);
    FStrips[1]->SetBounds(Left, Top + Height - FPen, Width, FPen);
    FStrips[2]->SetBounds(Left, Top + FPen, FPen, Inner);
    FStrips[3]->SetBounds(Left + Width - FPen, Top + FPen, FPen, Inner);
}

void TShapeBorder::SetVisible(bool Value) {
    FVisible = Value;
    for (TPanel* Strip : FStrips) Strip->SetVisible(Value);
}

// Builds the controls, wires their events and translates the window last, when its captions exist.
// The swatches are not made here but by CreateSwatches, which GetColor runs on a new window.
TfGColor::TfGColor(TComponent* owner) : TDForm(owner) {
    SetName("fGColor");
    SetCaption("Enter color");
    SetBorderStyle(bsDialog);
    SetPosition(poMainFormCenter);
    SetClientSize(489, 314);

    auto MakeRowLabel = [this](const char* Name, const char* Caption, int Row) {
        auto* Label = Make<TDLabel>();
        Label->SetName(Name);
        Label->SetParent(this);
        Label->SetCaption(Caption);
        Label->SetBounds(8, RowTop + Row * RowStep, 64, 21);
        return Label;
    };
    // Tag tells the shared handlers what a control edits: 0 to 2 are red, green and blue, 3 to 5
    // are hue, lightness and saturation, and -1 is the whole number.
    auto MakeEdit = [this](const char* Name, int Tag, int Row, int Width) {
        auto* Edit = Make<TDEdit>();
        Edit->SetName(Name);
        Edit->SetParent(this);
        Edit->Tag = Tag;
        Edit->SetBounds(EditLeft, RowTop + Row * RowStep, Width, 21);
        Edit->SetShowHint(true);
        Edit->OnChange = [this](TObject* Sender) { EditChange(Sender); };
        return Edit;
    };
    auto MakeSlider = [this](const char* Name, int Tag, int Row, int Width) {
        auto* Panel = Make<TPanel>();
        // Name + 5 skips the word "Image", so "ImageR" gets a panel called "PanelR". A slider name
        // must therefore start with these five letters.
        Panel->SetName(std::string("Panel") + (Name + 5));
        Panel->SetParent(this);
        Panel->SetBevelOuter(bvLowered);
        // The panel is two pixels wider and higher than the image, which leaves one pixel for the
        // bevel on each side.
        Panel->SetBounds(SliderLeft, RowTop + Row * RowStep + 1, Width + 2, 18);
        auto* Image = Make<TDImage>();
        Image->SetName(Name);
        Image->SetParent(Panel);
        Image->Tag = Tag;
        Image->SetBounds(1, 1, Width, 16);
        Image->OnFill = [this](TObject* Sender) { ImageFill(Sender); };
        Image->OnMouseDown = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
            ImageMouseDown(Sender, Button, Shift, X, Y);
        };
        Image->OnMouseMove = [this](TObject* Sender, TShiftState Shift, int X, int Y) {
            ImageMouseMove(Sender, Shift, X, Y);
        };
        return Image;
    };
    auto MakeButton = [this](const char* Name, const char* Caption, int Left, int Top, int Width, int Height) {
        auto* Button = Make<TDButton>();
        Button->SetName(Name);
        Button->SetParent(this);
        Button->SetCaption(Caption);
        Button->SetBounds(Left, Top, Width, Height);
        return Button;
    };
    auto MakeLabel = [this](const char* Name, const char* Caption, int Left, int Top) {
        auto* Label = Make<TLabel>();
        Label->SetName(Name);
        Label->SetParent(this);
        Label->SetCaption(Caption);
        Label->SetLeft(Left);
        Label->SetTop(Top);
        return Label;
    };

    LabelR = MakeRowLabel("LabelR", "&Red", 0);
    LabelG = MakeRowLabel("LabelG", "&Green", 1);
    LabelB = MakeRowLabel("LabelB", "&Blue", 2);
    LabelRGB = MakeRowLabel("LabelRGB", "RGB", 3);
    LabelH = MakeRowLabel("LabelH", "&Hue", 4);
    LabelL = MakeRowLabel("LabelL", "&Lightness", 5);
    LabelS = MakeRowLabel("LabelS", "&Saturation", 6);
    EditR = MakeEdit("EditR", 0, 0, 64);
    EditG = MakeEdit("EditG", 1, 1, 64);
    EditB = MakeEdit("EditB", 2, 2, 64);
    EditRGBA = MakeEdit("EditRGBA", -1, 3, 128);
    EditH = MakeEdit("EditH", 3, 4, 64);
    EditL = MakeEdit("EditL", 4, 5, 64);
    EditS = MakeEdit("EditS", 5, 6, 64);
    LabelR->SetFocusControl(EditR);
    LabelG->SetFocusControl(EditG);
    LabelB->SetFocusControl(EditB);
    LabelRGB->SetFocusControl(EditRGBA);
    LabelH->SetFocusControl(EditH);
    LabelL->SetFocusControl(EditL);
    LabelS->SetFocusControl(EditS);
    // Tag and row differ from the hue slider on, because the RGB field in row 3 has no slider. At
    // a width of 256, one pixel stands for one channel value.
    ImageR = MakeSlider("ImageR", 0, 0, 256);
    ImageG = MakeSlider("ImageG", 1, 1, 256);
    ImageB = MakeSlider("ImageB", 2, 2, 256);
    ImageH = MakeSlider("ImageH", 3, 4, 306);
    ImageL = MakeSlider("ImageL", 4, 5, 256);
    ImageS = MakeSlider("ImageS", 5, 6, 256);
    ButtonR = MakeButton("ButtonR", "&Invert", 412, RowTop, 69, 21);
    ButtonG = MakeButton("ButtonG", "&Invert", 412, RowTop + RowStep, 69, 21);
    ButtonB = MakeButton("ButtonB", "&Invert", 412, RowTop + 2 * RowStep, 69, 21);
    ButtonR->Tag = 0;
    ButtonG->Tag = 1;
    ButtonB->Tag = 2;

    BevelBasicColors = Make<TPanel>();
    BevelBasicColors->SetName("BevelBasicColors");
    BevelBasicColors->SetParent(this);
    BevelBasicColors->SetBevelOuter(bvLowered);
    BevelBasicColors->SetBounds(8, LowerTop, 252, 80);
    // Stays hidden until UpdatePanels finds a swatch that has the current colour.
    ShapeBorder = std::make_unique<TShapeBorder>(*this, *this, clHighlight, 2);
    ShapeBorder->SetBounds(8 + 6, LowerTop + 6, 20, 20);
    ShapeBorder->SetVisible(false);

    constexpr int PanelLeft = 340;
    LabelDefault = MakeLabel("LabelDefault", "&Default", 268, LowerTop + 4);
    PanelDefaultColor = MakeButton("PanelDefaultColor", "", PanelLeft, LowerTop, 141, 21);
    LabelPrevious = MakeLabel("LabelPrevious", "&Previous", 268, LowerTop + 28);
    PanelPrevious = MakeButton("PanelPrevious", "", PanelLeft, LowerTop + 24, 141, 21);
    LabelCurrent = MakeLabel("LabelCurrent", "C&urrent", 268, LowerTop + 52);
    PanelCurrent = MakeButton("PanelCurrent", "", PanelLeft, LowerTop + 48, 141, 21);
    LabelNowXBit = MakeLabel("LabelNowXBit", "R&educed", 268, LowerTop + 76);
    ComboBoxBitDepth = Make<TComboBox>();
    ComboBoxBitDepth->SetName("ComboBoxBitDepth");
    ComboBoxBitDepth->SetParent(this);
    ComboBoxBitDepth->SetStyle(csDropDownList);
    ComboBoxBitDepth->SetBounds(PanelLeft, LowerTop + 72, 64, 21);
    PanelNowBitColor = MakeButton("PanelNowBitColor", "", PanelLeft + 68, LowerTop + 72, 73, 21);
    LabelFormat = MakeLabel("LabelFormat", "&Format", 8, 290);
    ComboBoxNF = Make<TComboBox>();
    ComboBoxNF->SetName("ComboBoxNF");
    ComboBoxNF->SetParent(this);
    ComboBoxNF->SetStyle(csDropDownList);
    ComboBoxNF->SetItems({"Decadic", "Hexadecimal"});
    ComboBoxNF->SetItemIndex(0);
    ComboBoxNF->SetBounds(60, 286, 110, 21);

    // The three buttons are made at 0, 0 and get their places from PlaceButtons at the end of the
    // constructor.
    ButtonOk = MakeButton("ButtonOk", "&OK", 0, 0, 76, 24);
    ButtonOk->SetDefault(true);
    ButtonOk->ModalResult = mrOk;
    ButtonCancel = MakeButton("ButtonCancel", "&Cancel", 0, 0, 76, 24);
    ButtonCancel->SetCancel(true);
    ButtonCancel->ModalResult = mrCancel;
    ButtonApply = MakeButton("ButtonApply", "&Apply", 0, 0, 76, 24);
    ButtonApply->SetVisible(false);

    PopupMenu1 = Make<TPopupMenu>();
    PopupMenu1->SetName("PopupMenu1");
    for (const TSystemColorItem& Entry : SystemColorItems) {
        TMenuItem* Item = PopupMenu1->Items()->Add(Entry.Caption);
        Item->SetName(Entry.Name);
        Item->Tag = Entry.Tag;
        Item->OnClick = [this](TObject* Sender) { ColorClick(Sender); };
    }
    OwnerDrawMenu(PopupMenu1);
    for (int I = 0; I < PopupMenu1->Items()->Count(); ++I)
        PopupMenu1->Items()->Items(I)->OnAdvancedDrawItem = [this](TObject* Sender, TMenuSurface& Surface,
                                                                   const TRect& Rect, TMenuDrawState State) {
            AdvancedDraw(Sender, Surface, Rect, State);
        };
    for (TDLabel* Label : {LabelR, LabelG, LabelB, LabelRGB, LabelH, LabelL, LabelS})
        Label->OnMouseDown = [this](TObject* Sender, TMouseButton Button, TShiftState, int X, int Y) {
            if (Button == mbRight) ShowPopup(*dynamic_cast<TControl*>(Sender), X, Y);
        };

    ButtonR->OnClick = [this](TObject* Sender) { ButtonRGBAClick(Sender); };
    ButtonG->OnClick = [this](TObject* Sender) { ButtonRGBAClick(Sender); };
    ButtonB->OnClick = [this](TObject* Sender) { ButtonRGBAClick(Sender); };
    PanelDefaultColor->OnClick = [this](TObject* Sender) { PanelDefaultColorClick(Sender); };
    PanelPrevious->OnClick = [this](TObject* Sender) { PanelPreviousClick(Sender); };
    PanelNowBitColor->OnClick = [this](TObject* Sender) { PanelNowBitColorClick(Sender); };
    ComboBoxBitDepth->OnChange = [this](TObject* Sender) { ComboBoxBitDepthChange(Sender); };
    ComboBoxNF->OnChange = [this](TObject* Sender) { ComboBoxNFChange(Sender); };
    ButtonOk->OnClick = [this](TObject* Sender) { ButtonOkClick(Sender); };
    ButtonCancel->OnClick = [this](TObject* Sender) { ButtonCancelClick(Sender); };
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
    OnDestroy = [this](TObject* Sender) { FormDestroy(Sender); };

    Messages = std::make_unique<TParserMessages>();
    TControl* const Row[] = {ButtonOk, ButtonCancel, ButtonApply};
    PlaceButtons(Row, ClientWidth(), ClientHeight());
    if (Dictionary()) Dictionary()->TranslateForm(this);
}

// Forget comes first, so that the shared holder no longer refers to a window that is going. The
// components are destroyed in the body because the members are still alive there, and FormDestroy
// as well as the handlers use them.
TfGColor::~TfGColor() {
    TheWindow().Forget(this);
    DestroyComponents();
}

// Finishes what needs the built controls. The list of depths is filled and set to its last entry,
// 32 bit, before RWOptions reads the kept selection, which would otherwise have no items to select
// from.
void TfGColor::FormCreate(TObject*) {
    SetBackground(baGradient);
    const std::pair<TDLabel*, TColor> Tinted[] = {{LabelR, clRed}, {LabelG, clLime}, {LabelB, clBlue}};
    for (const auto& [Label, Pure] : Tinted) {
        // The label background is mixed from the button face and the pure channel colour, so its
        // text colour has to be chosen anew to stay readable.
        const TColor Tint = MixColors(clBtnFace, Pure);
        Label->SetColor(Tint);
        TFont Font = Label->Font();
        Font.Color = ContrastColor(Tint);
        Label->SetFont(Font);
    }
    std::vector<std::string> Depths;
    for (const int Bits : BitDepths) Depths.push_back(IntegerToText(Bits, ofLocale) + " bit");
    ComboBoxBitDepth->SetItems(Depths);
    ComboBoxBitDepth->SetItemIndex(static_cast<int>(Depths.size()) - 1);
    RWOptions(false);
}

// Uses the close question as the moment to save and leaves CanClose alone, so it does not hold up
// the close.
void TfGColor::FormCloseQuery(TObject*, bool&) {
    RWOptions(true);
}

void TfGColor::FormDestroy(TObject*) {
    // The swatches go with the window's components.
    PanelColor.fill(nullptr);
}

// Reads or writes the two list selections, depending on Save. Without an options file the
// selections stay as they are.
void TfGColor::RWOptions(bool Save) {
    TDIniFile* Ini = MainIni().get();
    if (!Ini) return;
    Ini->RWComboBox(OptionsSection, ComboBoxBitDepth, Save);
    Ini->RWComboBox(OptionsSection, ComboBoxNF, Save);
}

// With nothing selected the answer is 32, for which ReduceColor returns the colour unchanged.
int TfGColor::SelectedBits() const {
    const int Index = ComboBoxBitDepth->ItemIndex();
    return Index >= 0 && Index < static_cast<int>(std::size(BitDepths)) ? BitDepths[Index] : 32;
}

// Must run once per window, since each call would add another 36 labels with the same names. The
// places are taken from the bevel, so they follow if that is moved.
void TfGColor::CreateSwatches() {
    const int BevelLeft = BevelBasicColors->Left(), BevelTop = BevelBasicColors->Top();
    for (int I = 0; I < SwatchCount; ++I) {
        auto* Swatch = Make<TDLabel>();
        Swatch->SetName("PanelColor" + std::to_string(I));
        Swatch->SetParent(this);
        Swatch->SetBevelOuter(bvNone);
        Swatch->SetBorderStyle(bsSingle);
        Swatch->Tag = I;
        Swatch->SetColor(BasicColor(I));
        // The rows start at 8, 28 and 56, with a wider gap above the third. Swatch 13 lies at (28,
        // 28) and swatch 30 at (128, 56), counted from the bevel's corner.
        const int X = I < 24 ? (I % 12) * 20 + 8 : (I - 24) * 20 + 8;
        const int Y = I < 24 ? (I / 12) * 20 + 8 : 56;
        Swatch->SetBounds(BevelLeft + X, BevelTop + Y, 16, 16);
        Swatch->OnMouseDown = [this, Swatch](TObject*, TMouseButton Button, TShiftState, int X, int Y) {
            if (Button == mbRight) {
                ShowPopup(*Swatch, X, Y);
                return;
            }
            // Takes the colour from BasicColor and not from the label, so that the comparison in
            // UpdatePanels finds exactly this swatch.
            SetNowColor(BasicColor(Swatch->Tag));
            UpdateAll();
        };
        Swatch->OnMouseMove = [](TObject*, TShiftState, int, int) {};
        Swatch->OnMouseUp = [](TObject*, TMouseButton, TShiftState, int, int) {};
        PanelColor[static_cast<std::size_t>(I)] = Swatch;
    }
}

// Sets the colour without a test for change and without redrawing; the caller follows with
// UpdateAll. FNowColor keeps the value as given, which may be a system colour or clNone, while
// NowRGB and NowHLS hold the channels it resolves to.
void TfGColor::SetNowColor(TColor Color) {
    FNowColor = Color;
    NowRGB.C = static_cast<U4>(ColorToRGB(Color)) & 0x00FFFFFF;
    NowHLS = RGBToHLS(PlainColor(NowRGB));
}

bool TfGColor::SetRGB(TRGBA Value) {
    // Both forms are compared: if a system colour is current and the same channels are entered,
    // NowRGB is equal but FNowColor is not. That counts as a change, as the system colour gives
    // way to a plain one.
    if (Value.C == NowRGB.C && Value.L == FNowColor) return false;
    NowRGB = Value;
    FNowColor = Value.L;
    NowHLS = RGBToHLS(Value.L);
    return true;
}

// Stores the value as given and does not work it out again from the RGB result. At lightness 0 any
// hue gives black, so a recalculation would lose hue and saturation while the lightness slider is
// being dragged.
bool TfGColor::SetHLS(THLSColor Value) {
    if (Value == NowHLS) return false;
    NowHLS = Value;
    FNowColor = HLSToRGB(Value);
    NowRGB.L = FNowColor;
    return true;
}

// Redraws what shows the colour, apart from the fields. Invalidating the images makes them fill
// again, because each slider's gradient depends on the other channels too.
void TfGColor::UpdatePanels() {
    PanelCurrent->SetColor(FNowColor);
    UpdateColorButton(*PanelCurrent);
    PanelNowBitColor->SetColor(ReduceColor(PlainColor(NowRGB), SelectedBits()));
    UpdateColorButton(*PanelNowBitColor);
    for (TDImage* Image : {ImageR, ImageG, ImageB, ImageH, ImageL, ImageS}) Image->Invalidate();
    const TDLabel* Found = nullptr;
    for (const TDLabel* Swatch : PanelColor)
        if (Swatch && BasicColor(Swatch->Tag) == FNowColor) {
            Found = Swatch;
            break;
        }
    // Two pixels outside the swatch on each side: 16 + 2 * 2 gives the 20 of the frame, whose pen
    // of 2 then just surrounds it.
    if (Found) ShapeBorder->SetBounds(Found->Left() - 2, Found->Top() - 2, 20, 20);
    ShapeBorder->SetVisible(Found != nullptr);
}

// Writes the stored colour into the fields. Except is the field being typed in, whose text must
// not be replaced under the user's hands; nullptr writes the whole row of them.
void TfGColor::UpdateEdits(const TDEdit* Except) {
    TDEdit* const Edits[] = {EditR, EditG, EditB, EditRGBA, EditH, EditL, EditS};
    std::vector<std::unique_ptr<TDetached>> Detached;
    // Without this, each SetText would call EditChange, which would parse the new text and set the
    // colour again from a half-updated window.
    for (TDEdit* Edit : Edits) Detached.push_back(std::make_unique<TDetached>(Edit->OnChange));
    const bool Hex = ComboBoxNF->ItemIndex() == 1;
    // Declared outside the if so that the hexadecimal mode lasts until the last field is written.
    std::unique_ptr<THexNumbers> Base;
    if (Hex) Base = std::make_unique<THexNumbers>();
    const std::string Prefix = Hex ? "$" : "";
    auto Show = [&](TDEdit* Edit, S8 Value) {
        if (Edit != Except) Edit->SetText(Prefix + Int64ToText(Value, ofLocale));
    };
    Show(EditR, NowRGB.R);
    Show(EditG, NowRGB.G);
    Show(EditB, NowRGB.B);
    // Shows FNowColor and not NowRGB, so a system colour appears with its full 32 bits. The cast
    // to unsigned avoids a minus sign.
    Show(EditRGBA, static_cast<U4>(FNowColor));
    Show(EditH, NowHLS.H);
    Show(EditL, NowHLS.L);
    Show(EditS, NowHLS.S);
}

void TfGColor::ApplyColor() {
    if (OnApply) OnApply(FNowColor);
}

void TfGColor::UpdateAll() {
    UpdatePanels();
    UpdateEdits(nullptr);
    ApplyColor();
}

// Evaluates the text of one field on copies of the colour, so that an error halfway leaves the
// stored one untouched. Problems are shown as the field's hint.
void TfGColor::EditChange(TObject* Sender) {
    auto* Edit = dynamic_cast<TDEdit*>(Sender);
    if (!Edit) return;
    const std::string Text = Edit->Text();
    TRGBA Rgb = NowRGB;
    THLSColor Hls = NowHLS;
    std::string Failure;
    try {
        switch (Edit->Tag) {
        case 0: Rgb.R = ParseByte(Text, ifDisplay, Rgb.R, Messages.get()); break;
        case 1: Rgb.G = ParseByte(Text, ifDisplay, Rgb.G, Messages.get()); break;
        case 2: Rgb.B = ParseByte(Text, ifDisplay, Rgb.B, Messages.get()); break;
        case 3: {
            // In the field -1 stands for a colour without hue. NoHue is turned into it for the
            // parser, and a negative result is turned back.
            const S4 Present = Hls.H == NoHue ? -1 : Hls.H;
            const S4 Hue = ParseInteger(Text, ifDisplay, -1, Present, HueSteps - 1, 1, Messages.get());
            Hls.H = Hue < 0 ? NoHue : static_cast<U2>(Hue);
            break;
        }
        case 4: Hls.L = ParseByte(Text, ifDisplay, Hls.L, Messages.get()); break;
        case 5: Hls.S = ParseByte(Text, ifDisplay, Hls.S, Messages.get()); break;
        default: {
            // The range covers signed and unsigned 32-bit values, so a colour can be entered
            // either way: -1 and 4294967295 both become 0xFFFFFFFF.
            const S8 Value = ParseInt64(Text, ifDisplay, -2147483648LL, Rgb.C, 4294967295LL, 1, Messages.get());
            Rgb.C = static_cast<U4>(static_cast<U8>(Value));
            break;
        }
        }
    } catch (const std::exception& E) {
        // An evaluation error ("1/0") is a message about the text, as a parse problem is.
        Failure = E.what();
    }
    // Set on success too, which removes the hint of an earlier mistake. The messages are cleared
    // afterwards so that they do not show up at the next field.
    std::string Hint = Messages->ToString();
    if (!Failure.empty()) Hint += (Hint.empty() ? "" : "\n") + Failure;
    Edit->SetHint(Hint);
    Messages->Clear();
    if (!Failure.empty()) return;
    // The tag -1 of the whole number falls on the RGB side along with 0 to 2.
    const bool Changed = Edit->Tag > 2 ? SetHLS(Hls) : SetRGB(Rgb);
    if (!Changed) return;
    UpdatePanels();
    UpdateEdits(Edit);
    ApplyColor();
}

// Paints each column in the colour that a pick there would roughly give, with the other channels
// kept, and then a marker line at the present value.
void TfGColor::ImageFill(TObject* Sender) {
    auto* Image = dynamic_cast<TDImage*>(Sender);
    if (!Image) return;
    TDBitmap& Bitmap = Image->Bitmap();
    const int W = Bitmap.Width();
    if (W <= 0) return;
    // At least 1, as it is the divisor below and a bitmap one pixel wide would give 0.
    const int Last = std::max(W - 1, 1);
    const int Tag = Image->Tag;
    for (int X = 0; X < W; ++X) {
        const int V = RoundScaled(X, 255, Last);
        TColor Column;
        if (Tag <= 2) {
            TRGBA C = NowRGB;
            (Tag == 0 ? C.R : Tag == 1 ? C.G : C.B) = static_cast<U1>(std::clamp(V, 0, 255));
            Column = PlainColor(C);
        } else {
            THLSColor C = NowHLS;
            if (Tag == 3)
                C.H = NowHLS.S == 0 ? NoHue : static_cast<U2>(std::clamp(RoundScaled(X, HueSteps - 1, Last), 0, 1529));
            else
                (Tag == 4 ? C.L : C.S) = static_cast<U1>(std::clamp(V, 0, 255));
            Column = HLSToRGB(C);
        }
        Bitmap.Bar(X, 0, X, 15, Column, ef16);
    }
    // Remains -1 for a colour without hue, which has no place on the hue slider and so gets no
    // line.
    int Marker = -1;
    switch (Tag) {
    case 0: Marker = RoundScaled(NowRGB.R, Last, 255); break;
    case 1: Marker = RoundScaled(NowRGB.G, Last, 255); break;
    case 2: Marker = RoundScaled(NowRGB.B, Last, 255); break;
    case 3:
        // Scaled by the full width and HueSteps, the reverse of SliderPickHue, so that the line
        // appears where the hue was picked.
        if (NowHLS.H != NoHue) Marker = RoundScaled(NowHLS.H, W, HueSteps);
        break;
    case 4: Marker = RoundScaled(NowHLS.L, Last, 255); break;
    default: Marker = RoundScaled(NowHLS.S, Last, 255); break;
    }
    if (Marker >= 0) Bitmap.Bar(Marker, 0, Marker, 15, ContrastColor(FNowColor), ef16);
}

// Sets the slider's channel from a mouse position. When the value is the same as before nothing is
// redrawn or applied, which spares work during a drag.
void TfGColor::Pick(TDImage& Image, int X) {
    // A bitmap that has no width yet is replaced by the control's width, so the position can still
    // be scaled.
    const int BufferWidth = Image.Bitmap().Width() > 0 ? Image.Bitmap().Width() : Image.Width();
    const int V = SliderPickValue(X, Image.Width(), BufferWidth);
    bool Changed = false;
    if (Image.Tag <= 2) {
        TRGBA C = NowRGB;
        (Image.Tag == 0 ? C.R : Image.Tag == 1 ? C.G : C.B) = static_cast<U1>(V);
        Changed = SetRGB(C);
    } else {
        THLSColor C = NowHLS;
        if (Image.Tag == 3)
            C.H = static_cast<U2>(SliderPickHue(X, Image.Width(), BufferWidth));
        else
            (Image.Tag == 4 ? C.L : C.S) = static_cast<U1>(V);
        Changed = SetHLS(C);
    }
    if (Changed) UpdateAll();
}

void TfGColor::ImageMouseDown(TObject* Sender, TMouseButton Button, TShiftState, int X, int Y) {
    auto* Image = dynamic_cast<TDImage*>(Sender);
    if (!Image) return;
    if (Button == mbRight) {
        ShowPopup(*Image, X, Y);
        return;
    }
    if (Button == mbLeft) Pick(*Image, X);
}

// Picks only while the left button is held; positions beyond the slider's ends are clamped by the
// pick functions.
void TfGColor::ImageMouseMove(TObject* Sender, TShiftState Shift, int X, int) {
    auto* Image = dynamic_cast<TDImage*>(Sender);
    if (Image && (Shift & ssLeft)) Pick(*Image, X);
}

void TfGColor::ButtonRGBAClick(TObject* Sender) {
    const auto* Button = dynamic_cast<const TComponent*>(Sender);
    if (!Button) return;
    TRGBA C = NowRGB;
    // Refers into the local copy, so SetRGB can still compare with the old colour. Since 255 is
    // odd, 255 - Channel differs from Channel for any value: 200 becomes 55.
    U1& Channel = Button->Tag == 0 ? C.R : Button->Tag == 1 ? C.G : C.B;
    Channel = static_cast<U1>(255 - Channel);
    if (SetRGB(C)) UpdateAll();
}

// Keeps the system colour itself as the choice, not the RGB value it has at the moment.
void TfGColor::ColorClick(TObject* Sender) {
    const auto* Item = dynamic_cast<const TComponent*>(Sender);
    if (!Item) return;
    SetNowColor(ItemColor(Item->Tag));
    UpdateAll();
}

// Builds the colour sample anew at each drawing, so it follows a change of the system colours, and
// then leaves the rest of the item to DrawMenuItem.
void TfGColor::AdvancedDraw(TObject* Sender, TMenuSurface& ACanvas, const TRect& ARect, TMenuDrawState State) {
    auto* Item = dynamic_cast<TMenuItem*>(Sender);
    if (!Item) return;
    const TColor Fill = static_cast<TColor>(static_cast<U4>(ColorToRGB(ItemColor(Item->Tag))) & 0x00FFFFFF);
    const TColor Frame = ContrastColor(Fill);
    // Menu pictures hold blue in the low byte.
    auto Pixel = [](TColor C) { return static_cast<std::uint32_t>(SwapRedBlue(C)) & 0x00FFFFFF; };
    TMenuPicture Picture;
    Picture.Width = Picture.Height = 16;
    Picture.Pixels.assign(256, Pixel(Fill));
    for (int I = 0; I < 16; ++I) {
        Picture.Pixels[static_cast<std::size_t>(I)] = Picture.Pixels[static_cast<std::size_t>(240 + I)] =
            Picture.Pixels[static_cast<std::size_t>(I * 16)] = Picture.Pixels[static_cast<std::size_t>(I * 16 + 15)] =
                Pixel(Frame);
    }
    Item->Bitmap = std::move(Picture);
    DrawMenuItem(Item, ACanvas, ARect, State);
}

void TfGColor::PanelDefaultColorClick(TObject*) {
    SetNowColor(DefColor);
    UpdateAll();
}

// CurColor is the colour the window was opened with; it stays the same while the user tries
// others.
void TfGColor::PanelPreviousClick(TObject*) {
    SetNowColor(CurColor);
    UpdateAll();
}

// Makes the reduced colour the current one. It starts from the resolved channels, so a system
// colour becomes a plain one here.
void TfGColor::PanelNowBitColorClick(TObject*) {
    SetNowColor(ReduceColor(PlainColor(NowRGB), SelectedBits()));
    UpdateAll();
}

void TfGColor::ComboBoxBitDepthChange(TObject*) {
    UpdateAll();
}

// The number format affects only the texts, so the colour is not applied again.
void TfGColor::ComboBoxNFChange(TObject*) {
    UpdateEdits(nullptr);
}

// Without OnApply the window is modal and the button's ModalResult ends it, so there is nothing to
// do. Otherwise the colour is applied once more and the window closed here.
void TfGColor::ButtonOkClick(TObject*) {
    if (!OnApply) return;
    OnApply(FNowColor);
    Close();
}

// With a callback the trial colours have already been applied, so cancelling sends the opening
// colour back unless it is still the current one.
void TfGColor::ButtonCancelClick(TObject*) {
    if (!OnApply) return;
    if (CurColor != FNowColor) OnApply(CurColor);
    Close();
}

void TfGColor::ShowPopup(TControl& Control, int X, int Y) {
    const TPoint P = Control.ClientToScreen({X, Y});
    PopupMenu1->Popup(P.X, P.Y);
}

// Prepares the shared window for another question, so whatever the last use left must be replaced
// here. OnApply is set before UpdateAll, which means that a callback receives the opening colour
// at once.
void TfGColor::Open(const std::string& Caption, TColor Color, TColor Default, TOnApplyColor Apply) {
    OnApply = Apply;
    ButtonApply->SetEnabled(Apply != nullptr);
    CurColor = Color;
    DefColor = Default;
    SetCaption(TranslateText(Caption));
    SetNowColor(Color);
    PanelPrevious->SetColor(CurColor);
    UpdateColorButton(*PanelPrevious);
    PanelDefaultColor->SetColor(DefColor);
    UpdateColorButton(*PanelDefaultColor);
    // Hints about mistakes from the previous use would otherwise remain on the fields.
    for (TDEdit* Edit : {EditR, EditG, EditB, EditRGBA, EditH, EditL, EditS}) Edit->SetHint({});
    UpdateAll();
}

// With OnApply the choice arrives through the callback, Color is left alone and the result is true
// whatever the user does. Without it the call waits, and Color changes only when the window ends
// with OK.
bool GetColor(const std::string& Caption, TColor& Color, TColor DefaultColor, TOnApplyColor OnApply) {
    TfGColor& Form = TheWindow().Obtain([](TfGColor& New) { New.CreateSwatches(); });
    Form.Open(Caption, Color, DefaultColor, OnApply);
    const int Result = ShowInputWindow(Form, OnApply != nullptr, nullptr);
    if (OnApply) return true;
    // The modal result hides the window without the close question, which
    // keeps the list selections on every other close.
    Form.RWOptions(true);
    if (Result != mrOk) return false;
    Color = Form.FNowColor;
    return true;
}

TfGColor* GetColorWindow() {
    return TheWindow().Get();
}
