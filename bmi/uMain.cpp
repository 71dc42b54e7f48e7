#include "bmi/uMain.h"

#include "base/uFiles.h"
#include "base/uLogger.h"
#include "base/uOutputFormat.h"
#include "controls/uDEdit.h"
#include "evaluator/uInputFormat.h"
#include "evaluator/uParserMsg.h"
#include "graphics/uDBitmap.h"
#include "platform/os/ProcessInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

constexpr Extended MaxFieldValue = 2147483647;

// Detaches an edit's OnChange while a computed value is written and attaches
// the handler again on the way out, also after an exception; then the field is
// marked as the value came out: normal, or greyed with the fault that kept it
// from being computed as its hint.
class TDetachedChange {
public:
    TDetachedChange(TLabeledEdit& Edit, TNotifyEvent Handler) : FEdit(Edit), FHandler(std::move(Handler)) {
        FEdit.OnChange = nullptr;
    }
    ~TDetachedChange() {
        FEdit.OnChange = FHandler;
        if (FFault.empty()) {
            MarkInputMessages(FEdit, nullptr);
        } else {
            MarkInvalidInput(FEdit, true);
            FEdit.SetHint("[" + std::string(MessageLevelNames[mlError]) + "] " + FFault);
            FEdit.SetShowHint(true);
        }
    }
    TDetachedChange(const TDetachedChange&) = delete;
    TDetachedChange& operator=(const TDetachedChange&) = delete;

    void SetFault(std::string Fault) { FFault = std::move(Fault); }

private:
    TLabeledEdit& FEdit;
    TNotifyEvent FHandler;
    std::string FFault;
};

// Why a result cannot be shown as a value, in the evaluator's words; "" when it
// can. A result too small for the number format counts: it has lost its digits
// (a denormal) or all of them (0 from a value that was not).
std::string ResultFault(Extended Value, bool ZeroIsLost = false) {
    if (std::isnan(Value)) return "Invalid floating point operation.";
    if (std::isinf(Value)) return "Floating point overflow.";
    if (Value == 0 ? ZeroIsLost : std::fabs(Value) < std::numeric_limits<Extended>::min())
        return "Floating point underflow.";
    return {};
}

// Room for text inside an edit: its frame and the text's margins take this much.
constexpr int EditTextMargin = 10;

// The width of a text in a control's font, as a label of that font shows it.
// Measured without a widget of its own: a widget made and dropped while a
// field is typed into would end the tooltip that is about to show its messages.
int TextWidthIn(const TControl& Control, const std::string& Text) {
    return LabelTextExtent(Control.Font(), Text).cx;
}

// A computed value in the form that the field shows whole, exponent included.
std::string FieldText(const TLabeledEdit& Edit, Extended Value) {
    const int Room = Edit.Width() - EditTextMargin;
    return FittingFloatText(Value, [&](const std::string& Text) { return TextWidthIn(Edit, Text) <= Room; });
}

// Both computations divide or multiply by the square of the height in metres:
// a height so small that its square underflows gives no value, and the field
// shows "N/A", greyed with the fault, as a text that cannot be computed is.
// Value takes what FromSquare makes of the square when the field shows it.
template <class Compute>
void ShowFromSquare(TLabeledEdit& Edit, TDetachedChange& Detached, Extended Height, Extended& Value,
                    Compute FromSquare) {
    if (Height == 0) {
        Edit.SetText("N/A");
        return;
    }
    const Extended Metres = Height / 100;
    const Extended Square = Metres * Metres;
    std::string Fault = ResultFault(Square, true);
    const Extended Result = Fault.empty() ? FromSquare(Square) : 0;
    if (Fault.empty()) Fault = ResultFault(Result);
    if (Fault.empty()) {
        Value = Result;
        Edit.SetText(FieldText(Edit, Value));
    } else {
        Edit.SetText("N/A");
        Detached.SetFault(Fault);
    }
}

// The window's icon: "Graphics/BMI.png" beside the program, the picture its
// desktop entry would show too. Without it the window keeps the default.
void LoadWindowIcon(TForm& Form) {
    const std::string Program = platform::ProcessFileName();
    const std::size_t Slash = Program.find_last_of('/');
    if (Slash == std::string::npos) return;
    TDBitmap Icon;
    const std::string FileName = Program.substr(0, Slash + 1) + "Graphics/BMI.png";
    if (!ExpandedFileExists(FileName) || !Icon.LoadFromFileEx(FileName) || Icon.Empty()) return;
    // The window manager takes transparency from the fourth byte.
    const U4 Key = Icon.Transparent ? Icon.ColorToRGBStack(Icon.TransparentColor).C & 0xFFFFFF : 0x1000000;
    for (int Y = 0; Y < Icon.Height(); ++Y) {
        TRGBA* P = Icon.GetPixelAddr(0, Y);
        for (int X = 0; X < Icon.Width(); ++X) P[X].A = (P[X].C & 0xFFFFFF) == Key ? 0 : 255;
    }
    // Rows are stored bottom-up: the next row down lies one stride lower.
    Form.SetIcon(Icon.Data(), -std::ptrdiff_t(Icon.ByteX()), Icon.Width(), Icon.Height());
}

TLabeledEdit* MakeField(TfMain& Form, const char* Name, int Left, const char* Caption, const char* Text) {
    auto* Edit = Form.Make<TLabeledEdit>();
    Edit->SetName(Name);
    Edit->SetParent(&Form);
    Edit->SetBounds(Left, 24, 81, 21);
    Edit->EditLabel().SetCaption(Caption);
    Edit->SetText(Text);
    // Ctrl+A selects the whole text, as in every field of the library, so what is typed next replaces it.
    Edit->OnKeyDown = [Edit](TObject*, std::uint16_t& Key, TShiftState Shift) {
        if (IsSelectAllKey(Key, Shift)) Edit->SelectAll();
    };
    return Edit;
}

} // namespace

TfMain::TfMain(TComponent* owner) : TForm(owner) {
    SetName("fMain");
    SetCaption("Body Mass Index");
    SetBorderStyle(bsSingle);
    SetPosition(poDefault);
    SetClientSize(286, 58);
    SetColor(clBtnFace);
    TFont Font;
    Font.Name = "MS Sans Serif";
    Font.SetHeight(-11);
    SetFont(Font);
    EditHeight = MakeField(*this, "EditHeight", 16, "Height [cm]", "180");
    EditWeight = MakeField(*this, "EditWeight", 104, "Weight [kg]", "75");
    EditBMI = MakeField(*this, "EditBMI", 192, "BMI (20-25 is ok)", "");
    // A label wider than its field (the font the system gives) still fits the window.
    int Right = 286 - 13;
    for (const TLabeledEdit* Edit : {EditHeight, EditWeight, EditBMI})
        Right = std::max({Right, Edit->Left() + Edit->Width(), Edit->EditLabel().Left() + Edit->EditLabel().Width()});
    SetClientSize(Right + 13, 58);
    EditHeight->OnChange = [this](TObject* Sender) { EditHeightChange(Sender); };
    EditWeight->OnChange = [this](TObject* Sender) { EditWeightChange(Sender); };
    EditBMI->OnChange = [this](TObject* Sender) { EditBMIChange(Sender); };
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnDestroy = [this](TObject* Sender) { FormDestroy(Sender); };
    LoadWindowIcon(*this);
}

TfMain::~TfMain() = default;

void TfMain::FormCreate(TObject* Sender) {
    Messages = std::make_unique<TParserMessages>();
    EditHeightChange(Sender);
    EditWeightChange(Sender);
    ComputeBMI();
}

void TfMain::FormDestroy(TObject*) {
    Messages.reset();
}

void TfMain::EditHeightChange(TObject*) {
    Messages->Clear();
    FormHeight = ParseExtended(EditHeight->Text(), ifDisplay, 0, 180, MaxFieldValue, Messages.get());
    MarkInputMessages(*EditHeight, Messages.get());
    // Of weight and index, the one typed last stays and the other follows the
    // height: a weight computed from an index (or "N/A" for none) never gives
    // an index of its own.
    if (FIndexGiven)
        ComputeWeight();
    else
        ComputeBMI();
}

void TfMain::EditWeightChange(TObject*) {
    FIndexGiven = false;
    Messages->Clear();
    FormWeight = ParseExtended(EditWeight->Text(), ifDisplay, 0, 75, MaxFieldValue, Messages.get());
    MarkInputMessages(*EditWeight, Messages.get());
    ComputeBMI();
}

void TfMain::EditBMIChange(TObject*) {
    FIndexGiven = true;
    Messages->Clear();
    FormBMI = ParseExtended(EditBMI->Text(), ifDisplay, 0, 22.5L, MaxFieldValue, Messages.get());
    MarkInputMessages(*EditBMI, Messages.get());
    ComputeWeight();
}

void TfMain::ComputeBMI() {
    TDetachedChange Detached(*EditBMI, [this](TObject* Sender) { EditBMIChange(Sender); });
    ShowFromSquare(*EditBMI, Detached, FormHeight, FormBMI, [this](Extended Square) { return FormWeight / Square; });
}

void TfMain::ComputeWeight() {
    TDetachedChange Detached(*EditWeight, [this](TObject* Sender) { EditWeightChange(Sender); });
    ShowFromSquare(*EditWeight, Detached, FormHeight, FormWeight, [this](Extended Square) { return Square * FormBMI; });
}

void MarkInputMessages(TControl& Control, const TParserMessages* Messages) {
    if (Messages) {
        MarkInvalidInput(Control, !Messages->IsEmpty());
        Control.SetHint(Messages->ToString());
        Control.SetShowHint(true);
    } else {
        MarkInvalidInput(Control, false);
        Control.SetHint({});
        Control.SetShowHint(false);
    }
}

std::string FloatToText(Extended Value) {
    return FloatToText(Value, MaxFloatDigits);
}

std::string FloatToText(Extended Value, int Digits) {
    if (std::isnan(Value)) return "NAN";
    if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
    if (Value == 0) return "0";
    Digits = std::clamp(Digits, 1, MaxFloatDigits);
    // Digits significant digits, then the form: fixed while the exponent lies
    // in -5..Digits - 1, else scientific; trailing zeros go in both.
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%.*Le", Digits - 1, Value);
    std::string Text = Buffer;
    const std::size_t E = Text.find('e');
    const int Exponent = std::atoi(Text.c_str() + E + 1);
    const bool Negative = Text[0] == '-';
    std::string Mantissa;
    for (std::size_t i = Negative ? 1 : 0; i < E; ++i)
        if (Text[i] != '.') Mantissa += Text[i];
    while (Mantissa.size() > 1 && Mantissa.back() == '0') Mantissa.pop_back();
    const std::string& Separator = FormatSettings().DecimalSeparator;
    std::string Result = Negative ? "-" : "";
    if (Exponent < -5 || Exponent >= Digits) {
        Result += Mantissa[0];
        if (Mantissa.size() > 1) Result += Separator + Mantissa.substr(1);
        Result += "E" + std::to_string(Exponent);
    } else if (Exponent < 0) {
        Result += '0';
        Result += Separator;
        Result.append(static_cast<std::size_t>(-Exponent - 1), '0');
        Result += Mantissa;
    } else {
        const std::size_t IntegerDigits = static_cast<std::size_t>(Exponent) + 1;
        if (Mantissa.size() <= IntegerDigits) {
            Result += Mantissa + std::string(IntegerDigits - Mantissa.size(), '0');
        } else {
            Result += Mantissa.substr(0, IntegerDigits) + Separator + Mantissa.substr(IntegerDigits);
        }
    }
    return Result;
}

std::string FittingFloatText(Extended Value, const std::function<bool(const std::string& Text)>& Fits) {
    std::string Text = FloatToText(Value, MaxFloatDigits);
    for (int Digits = MaxFloatDigits - 1; Digits >= 1 && !Fits(Text); --Digits) Text = FloatToText(Value, Digits);
    return Text;
}
