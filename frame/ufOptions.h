#pragma once

// The options window: edits any table of typed options with one row of
// controls per option, checks typed values as they are typed (numbers are
// expressions), marks values that differ from their defaults, offers the
// current values, the defaults and named templates, and reports each changed
// option on Apply and OK.

#include "base/uTypes.h"
#include "controls/uDForm.h"
#include "frame/uOptions.h"
#include "platform/ui/Colors.h"
#include "platform/ui/StdControls.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class TDButton;

// A named set of values, one per option of the table.
struct TOptionTemplate {
    std::string Name;
    TParams Params;
};

class TfOptions : public TDForm {
public:
    explicit TfOptions(TComponent* owner);
    ~TfOptions() override;

    TLabel* LabelTemplate;
    TComboBox* ComboBoxTemplate;
    TPanel* Bevel1;
    TPanel* Bevel2;
    TDButton* ButtonOk;
    TDButton* ButtonCancel;
    TDButton* ButtonApply;
    TDButton* DButton1;
    TDButton* DButton2;

    // The table the window edits; CreateControls builds its rows.
    std::span<const TOption> Options;
    std::span<TParam> Params;
    std::span<const TOptionTemplate> Templates;
    TOptionChanged OptionChanged;

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void ButtonOkClick(TObject* Sender);
    void ButtonApplyClick(TObject* Sender);
    void ComboBoxTemplateChange(TObject* Sender);
    void LabelTemplateClick(TObject* Sender);

    void CreateControls();
    void PlaceControls();
    void FillTemplates();
    void ShowValue(int Index, const TParam& Param);
    void ShowValues(std::span<const TParam> Values);
    // True when Param changed.
    bool ReadControlValue(TControl* Control, const TOption& Option, TParam& Param);
    bool ReadControl(int Index, TParam& Param);
    bool AnyChanged();
    void UpdateApply();
    void ApplyChanges();
    void ControlChange(TObject* Sender);
    void EditButtonClick(TObject* Sender);
    void DefaultButtonClick(TObject* Sender);
    void OptionButtonClick(TObject* Sender);

    // The row controls of option Index (nullptr where the style has none).
    TControl* OptionControl(int Index) const;
    TLabel* OptionLabel(int Index) const;
    TDButton* EditButton(int Index) const;
    TDButton* DefaultButton(int Index) const;
    int Columns() const { return FColumns; }
    int Rows() const { return FRows; }

private:
    struct TRow {
        TLabel* Label = nullptr;
        TControl* Control = nullptr;
        TDButton* Edit = nullptr;
        TDButton* Default = nullptr;
    };
    void RWPosition(bool Save);

    std::vector<TRow> FRowControls;
    int FColumns = 0;
    int FRows = 0;
    bool DoOnChange = false;
    bool FRegistered = false;
};

// The number of columns and rows for Count options: MaxColumns and the rows
// available come from the work area.
struct TOptionsLayout {
    int Columns = 1;
    int Rows = 0;
};
TOptionsLayout OptionsLayout(int Count, int MaxColumns, int RowsAvailable);

// "Default: " in the user's language.
const std::string& DefaultHintPrefix();

// Shows the window for the table modally; true when it closed with OK.
// Params is changed in place on Apply and OK; OptionChanged (may be empty) is
// called for every option changed.
bool ShowOptionsDialog(const std::string& Caption, std::span<const TOption> Options,
                       std::span<const TOptionTemplate> Templates, TOptionChanged OptionChanged,
                       std::span<TParam> Params);

// The value dialog of one option by its style; true when the value was accepted.
bool EditOptionValue(const TOption& Option, TParam& Param);

// The value windows of the text styles, durations and colours, the frame's
// own from the start; tests replace them. While one is missing its styles
// open nothing (false).
struct TOptionDialogs {
    std::function<bool(const std::string& Caption, std::string& Value, const std::string& Default)> GetStr;
    std::function<bool(const std::string& Caption, S4& Value, S4 Min, S4 Def, S4 Max)> GetTime;
    std::function<bool(const std::string& Caption, TColor& Value, TColor Default)> GetColor;
};
TOptionDialogs& OptionDialogs();
