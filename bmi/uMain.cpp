#include "bmi/uMain.h"

#include "base/uOutputFormat.h"
#include "controls/uDEdit.h"
#include "evaluator/uInputFormat.h"
#include "evaluator/uParserMsg.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr Extended MaxFieldValue = 2147483647;

// Detaches an edit's OnChange while a computed value is written and attaches
// the handler again on the way out, also after an exception.
class TDetachedChange {
public:
    TDetachedChange(TLabeledEdit& Edit, TNotifyEvent Handler) : FEdit(Edit), FHandler(std::move(Handler)) {
        FEdit.OnChange = nullptr;
    }
    ~TDetachedChange() {
        FEdit.OnChange = FHandler;
        MarkInputMessages(FEdit, nullptr);
    }
    TDetachedChange(const TDetachedChange&) = delete;
    TDetachedChange& operator=(const TDetachedChange&) = delete;

private:
    TLabeledEdit& FEdit;
    TNotifyEvent FHandler;
};

TLabeledEdit* MakeField(TfMain& Form, const char* Name, int Left, const char* Caption, const char* Text) {
    auto* Edit = Form.Make<TLabeledEdit>();
    Edit->SetName(Name);
    Edit->SetParent(&Form);
    Edit->SetBounds(Left, 24, 81, 21);
    Edit->EditLabel().SetCaption(Caption);
    Edit->SetText(Text);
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
    EditHeight->OnChange = [this](TObject* Sender) { EditHeightChange(Sender); };
    EditWeight->OnChange = [this](TObject* Sender) { EditWeightChange(Sender); };
    EditBMI->OnChange = [this](TObject* Sender) { EditBMIChange(Sender); };
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnDestroy = [this](TObject* Sender) { FormDestroy(Sender); };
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
    ComputeBMI();
}

void TfMain::EditWeightChange(TObject*) {
    Messages->Clear();
    FormWeight = ParseExtended(EditWeight->Text(), ifDisplay, 0, 75, MaxFieldValue, Messages.get());
    MarkInputMessages(*EditWeight, Messages.get());
    ComputeBMI();
}

void TfMain::EditBMIChange(TObject*) {
    Messages->Clear();
    FormBMI = ParseExtended(EditBMI->Text(), ifDisplay, 0, 22.5L, MaxFieldValue, Messages.get());
    MarkInputMessages(*EditBMI, Messages.get());
    ComputeWeight();
}

void TfMain::ComputeBMI() {
    TDetachedChange Detached(*EditBMI, [this](TObject* Sender) { EditBMIChange(Sender); });
    if (FormHeight != 0) {
        const Extended Metres = FormHeight / 100;
        FormBMI = FormWeight / (Metres * Metres);
        EditBMI->SetText(FloatToText(FormBMI));
    } else {
        EditBMI->SetText("N/A");
    }
}

void TfMain::ComputeWeight() {
    TDetachedChange Detached(*EditWeight, [this](TObject* Sender) { EditWeightChange(Sender); });
    if (FormHeight != 0) {
        const Extended Metres = FormHeight / 100;
        FormWeight = Metres * Metres * FormBMI;
        EditWeight->SetText(FloatToText(FormWeight));
    } else {
        EditWeight->SetText("N/A");
    }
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
    if (std::isnan(Value)) return "NAN";
    if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
    if (Value == 0) return "0";
    // Fifteen significant digits, then the form: fixed while the exponent lies
    // in -5..14, else scientific; trailing zeros go in both.
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%.14Le", Value);
    std::string Text = Buffer;
    const std::size_t E = Text.find('e');
    const int Exponent = std::atoi(Text.c_str() + E + 1);
    const bool Negative = Text[0] == '-';
    std::string Digits;
    for (std::size_t i = Negative ? 1 : 0; i < E; ++i)
        if (Text[i] != '.') Digits += Text[i];
    while (Digits.size() > 1 && Digits.back() == '0') Digits.pop_back();
    const std::string& Separator = FormatSettings().DecimalSeparator;
    std::string Result = Negative ? "-" : "";
    if (Exponent < -5 || Exponent >= 15) {
        Result += Digits[0];
        if (Digits.size() > 1) Result += Separator + Digits.substr(1);
        Result += "E" + std::to_string(Exponent);
    } else if (Exponent < 0) {
        Result += '0';
        Result += Separator;
        Result.append(static_cast<std::size_t>(-Exponent - 1), '0');
        Result += Digits;
    } else {
        const std::size_t IntegerDigits = static_cast<std::size_t>(Exponent) + 1;
        if (Digits.size() <= IntegerDigits) {
            Result += Digits + std::string(IntegerDigits - Digits.size(), '0');
        } else {
            Result += Digits.substr(0, IntegerDigits) + Separator + Digits.substr(IntegerDigits);
        }
    }
    return Result;
}
