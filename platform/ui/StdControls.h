#pragma once

// The standard controls: label, edit, memo, labeled edit, button, check box,
// combo box, panel and track bar. Setting a value through these classes fires
// the same change event as the user's input does (edits and check boxes on a
// changed value, track bars on a changed position); combo boxes fire OnChange
// only for the user's choice or typing.

#include "platform/ui/Controls.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };

class TLabel : public TControl {
public:
    explicit TLabel(TComponent* owner);

    // A "&" marks the accelerator and is not shown; "&&" shows one "&".
    void SetText(const std::string& value) override;
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    // Fits the bounds to the caption (done by every change while AutoSize).
    void AdjustBounds();
    // Runs after AdjustBounds; a control that places the label sets it.
    std::function<void()> AfterAutoSize;

protected:
    void UpdateAppearance() override;

private:
    bool FAutoSize = true;
    TAlignment FAlignment = taLeftJustify;
};

// The size of a caption in the font as a label shows it ("&" marks taken out),
// measured without a widget: making and dropping a widget ends a pending tooltip.
TSize LabelTextExtent(const TFont& font, const std::string& caption);

// The common part of edit and memo. Line breaks in the text are "\n". A field
// holds at most platform::MaxTextBytes (platform/ui/TextBound.h): typing and
// pasting that would take it above that, or above its MaxLength, are refused
// with a message, and the field keeps its text.
class TCustomEdit : public TWinControl {
public:
    std::string Text() const override;
    // Fires OnChange when the text differs, as typing does. A text above the
    // bound of every field throws std::length_error and changes nothing; one
    // above MaxLength is taken (the limit is the user's).
    void SetText(const std::string& value) override;
    void Clear() { SetText({}); }

    TNotifyEvent OnChange;

    void SelectAll();
    int SelStart() const;
    int SelLength() const;
    std::string SelText() const;
    void SetSelStart(int value);
    void SetSelLength(int value);

    bool ReadOnly() const;
    void SetReadOnly(bool value);
    // The most bytes of UTF-8 text the user may type or paste in; 0 is no
    // limit of the field's own.
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int value);
    // What the user's typing and pasting may make the text: MaxLength, within
    // the bound of every field.
    std::size_t InputLimit() const;

    // The layer's entry for a change made by the user.
    void DoChange();

protected:
    TCustomEdit(TComponent* owner, std::unique_ptr<Fl_Widget> widget);
    virtual void Change();
    void UpdateAppearance() override;

private:
    int FMaxLength = 0;
};

class TEdit : public TCustomEdit {
public:
    explicit TEdit(TComponent* owner);
};

class TMemo : public TCustomEdit {
public:
    explicit TMemo(TComponent* owner);

    std::vector<std::string> Lines() const;
    void SetLines(const std::vector<std::string>& lines);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);

private:
    bool FWordWrap = true;
};

enum TLabelPosition : std::uint8_t { lpAbove, lpBelow, lpLeft, lpRight };

// An edit with its label beside it (above by default, LabelSpacing pixels
// away); the label moves, shows and hides with the edit.
class TLabeledEdit : public TEdit {
public:
    explicit TLabeledEdit(TComponent* owner);
    ~TLabeledEdit() override;

    TLabel& EditLabel() const { return *FEditLabel; }
    TLabelPosition LabelPosition() const { return FLabelPosition; }
    void SetLabelPosition(TLabelPosition value);
    int LabelSpacing() const { return FLabelSpacing; }
    void SetLabelSpacing(int value);

    void SetParent(TWinControl* parent) override;
    void SetVisible(bool value) override;

protected:
    void UpdateBounds() override;

private:
    void PlaceLabel();

    std::unique_ptr<TLabel> FEditLabel;
    TLabelPosition FLabelPosition = lpAbove;
    int FLabelSpacing = 3;
};

class TButton : public TWinControl {
public:
    explicit TButton(TComponent* owner);

    // A non-zero result closes the button's form with it after OnClick.
    int ModalResult = 0;
    bool Default() const { return FDefault; }
    void SetDefault(bool value);
    bool Cancel() const { return FCancel; }
    void SetCancel(bool value);

    void Click() override;

protected:
    // A button on a widget of its own (an Fl_Button or a derived one).
    TButton(TComponent* owner, std::unique_ptr<Fl_Widget> widget);

private:
    void UpdateShortcut();
    bool FDefault = false;
    bool FCancel = false;
};

class TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TComponent* owner);

    bool Checked() const { return FChecked; }
    // Fires OnClick when the state changes, as the user's click does.
    void SetChecked(bool value);

    // The layer's entry for the user's toggle.
    void DoToggle();

private:
    bool FChecked = false;
};

enum TComboBoxStyle : std::uint8_t { csDropDown, csDropDownList };

class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* owner);

    std::string Text() const override;
    // A text above the bound of every field (platform/ui/TextBound.h) throws
    // std::length_error and changes nothing.
    void SetText(const std::string& value) override;

    const std::vector<std::string>& Items() const { return FItems; }
    void SetItems(const std::vector<std::string>& items);
    void AddItem(const std::string& item);
    void ClearItems() { SetItems({}); }
    // The item whose text is shown, or -1.
    int ItemIndex() const;
    void SetItemIndex(int value);

    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle value);

    // The list of items, dropped under the line by the button, Alt+Down,
    // Alt+Up, F4 or Down; it shows at most DropDownCount rows at a time.
    bool DroppedDown() const;
    void SetDroppedDown(bool value);
    int DropDownCount = 8;
    // While the list is down: the item it selects (-1 for none) and its
    // place on the screen.
    int DroppedItemIndex() const;
    TRect DroppedBounds() const;

    TNotifyEvent OnChange;
    // The layer's entry for the user's choice or typing.
    void DoChange();

protected:
    void UpdateAppearance() override;

private:
    void RebuildMenu();
    std::vector<std::string> FItems;
    TComboBoxStyle FStyle = csDropDown;
};

enum TPanelBevel : std::uint8_t { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* owner);

    TPanelBevel BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TPanelBevel value);

protected:
    void UpdateAppearance() override;

private:
    TPanelBevel FBevelOuter = bvRaised;
};

enum TTrackBarOrientation : std::uint8_t { trHorizontal, trVertical };

class TTrackBar : public TWinControl {
public:
    explicit TTrackBar(TComponent* owner);

    int Min() const { return FMin; }
    int Max() const { return FMax; }
    void SetRange(int min, int max);
    void SetMin(int value) { SetRange(value, std::max(value, FMax)); }
    void SetMax(int value) { SetRange(std::min(value, FMin), value); }
    int Position() const { return FPosition; }
    // Clamped to Min..Max; fires OnChange when the position changes.
    void SetPosition(int value);
    TTrackBarOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TTrackBarOrientation value);
    int Frequency = 1;

    TNotifyEvent OnChange;
    // The layer's entry for the user's move.
    void DoMove();

private:
    void UpdateSlider();
    int FMin = 0;
    int FMax = 10;
    int FPosition = 0;
    TTrackBarOrientation FOrientation = trHorizontal;
};
