#pragma once

// The BMI window: height and weight give the index, or height and index give
// the weight. Every field is read as an expression; a field whose text has
// problems is greyed and lists them in its hint.

#include "base/uTypes.h"
#include "platform/ui/Form.h"
#include "platform/ui/StdControls.h"

#include <functional>
#include <memory>
#include <string>

class TParserMessages;

class TfMain : public TForm {
public:
    explicit TfMain(TComponent* owner);
    ~TfMain() override;

    TLabeledEdit* EditHeight;
    TLabeledEdit* EditWeight;
    TLabeledEdit* EditBMI;

    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void EditHeightChange(TObject* Sender);
    void EditWeightChange(TObject* Sender);
    void EditBMIChange(TObject* Sender);

private:
    void ComputeBMI();
    void ComputeWeight();

    std::unique_ptr<TParserMessages> Messages;
    Extended FormHeight = 0;
    Extended FormWeight = 0;
    Extended FormBMI = 0;
    bool FIndexGiven = false; // the index was typed after the weight: a height gives the weight
};

// With a list: marked invalid when it holds messages, its text as the hint,
// hints shown. Without one: marked valid, no hint, hints off.
void MarkInputMessages(TControl& Control, const TParserMessages* Messages);

inline constexpr int MaxFloatDigits = 15;

// The shortest general text of a value with up to 15 significant digits and
// the locale's decimal separator ("23.1481481481481", "1E20", "5E-6").
std::string FloatToText(Extended Value);
// The same with up to Digits significant digits (1..15): scientific once the
// exponent reaches Digits or lies below -5.
std::string FloatToText(Extended Value, int Digits);
// The longest general text of the value, 15 significant digits down to 1, that
// Fits accepts (the one-digit form when none is accepted).
std::string FittingFloatText(Extended Value, const std::function<bool(const std::string& Text)>& Fits);
