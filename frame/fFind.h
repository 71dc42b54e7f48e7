#pragma once

// The grid's search window: a small modeless tool window that edits a text
// filter live. Every change of the pattern or an option goes straight into the
// filter (whose change event makes the grid filter its rows again); closing the
// window by OK, Cancel or the close box clears the filter so that all rows show.
// OK also keeps the pattern in the pattern box's history.

#include "controls/uDForm.h"
#include "platform/ui/StdControls.h"

class TDButton;
class TTextFilter;

class TfFindDialog : public TDForm {
public:
    explicit TfFindDialog(TComponent* owner);
    ~TfFindDialog() override;

    TLabel* LabelText;
    TComboBox* cbPattern;
    TCheckBox* cbIgnoreCaseSensitive;
    TCheckBox* cbIgnoreDiacriticMarks;
    TCheckBox* cbWholeWordsOnly;
    TCheckBox* cbInteligentMode;
    TPanel* Bevel;
    TDButton* ButtonOk;
    TDButton* ButtonCancel;

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormResize(TObject* Sender);
    void cbPatternChange(TObject* Sender);
    void cbIgnoreCaseSensitiveClick(TObject* Sender);
    void cbIgnoreDiacriticMarksClick(TObject* Sender);
    void cbWholeWordsOnlyClick(TObject* Sender);
    void cbInteligentModeClick(TObject* Sender);
    void ButtonOkClick(TObject* Sender);
    void ButtonCancelClick(TObject* Sender);

    // The filter being edited (not owned); nullptr while none is attached.
    TTextFilter* TextFilter() const { return FTextFilter; }

private:
    friend void ShowFindDialog(TTextFilter& TextFilter);

    // Reads (Save false) or writes the pattern, the options and the placement.
    void RWOptions(bool Save);

    TTextFilter* FTextFilter = nullptr;
};

// Shows the search window for the filter, modeless. A filter of a grid view
// gets that view's window (owned by the view, so it never outlives the
// filter), made on first use and reused; any other filter gets the unit's own.
void ShowFindDialog(TTextFilter& TextFilter);

// The window most recently opened; nullptr before the first and after it was freed.
TfFindDialog* FindDialog();

// Installs the window as the grid views' Ctrl+F search.
void StartFindDialog();
