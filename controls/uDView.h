#pragma once

// The library's grid: rows and columns whose cells it never stores. The owner
// gives the row count and every cell text through events; the grid keeps the
// column descriptions, the display order of columns and rows, the selection
// and the sort keys. TGridModel is all of it apart from the window (so it can
// be driven and painted without one); TDView puts it on the zoomable image
// control.

#include "base/uDIniFile.h"
#include "base/uTypes.h"
#include "controls/uDImage.h"
#include "controls/uTextFilter.h"
#include "graphics/uDBitmap.h"
#include "platform/os/Geometry.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Component.h"
#include "platform/ui/Controls.h"
#include "platform/ui/StdControls.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// The area under the mouse.
enum TViewAction : U1 {
    vaNone,
    vaRow,          // a cell of a shown row
    vaColumnClick,  // a header cell
    vaColumnResize, // within 4 pixels of a header cell's right edge
};

struct TColumn {
    std::string Caption;
    // The set width at zoom 1; 0 is an equal share of the control's width.
    S4 Width = 64;
    // The widest cell text painted last plus 6 (at least 3): the double-click width.
    S4 MaxWidth = 3;
    // The width in view pixels at the present zoom.
    S4 RealWidth = 0;
    TAlignment Alignment = taLeftJustify;
    // Sorted by a click on its header.
    bool Click = true;
    // Shown; recomputed from the data by DataChanged.
    bool Visible = true;
    // The owner draws the cell into the rectangle given with OnGetData.
    bool OwnDraw = false;
};
using TColumns = std::vector<TColumn>;
using TArrayOfSG = std::vector<S4>;
using TArrayOfBG = std::vector<bool>;

using TOnGetRowCount = std::function<int(TObject* Sender)>;
// ColIndex and RowIndex are data indexes; Rect is the cell in the back buffer
// while painting, all zero otherwise.
using TOnGetData =
    std::function<void(TObject* Sender, std::string& Data, int ColIndex, int RowIndex, const TRect& Rect)>;
using TLVColumnClickEvent = std::function<void(TObject* Sender, const TColumn& Column)>;
// ColumnIndex: a display column (-1 for keys and whole-selection changes);
// RowIndex: a position in the shown order (-1 for whole-selection changes).
using TOnCellClick = std::function<void(TObject* Sender, int ColumnIndex, int RowIndex, TShiftState Shift)>;

// One entry of AddColumns.
struct TColumnEntry {
    std::string Caption;
    S4 Width = 64;
    TAlignment Alignment = taLeftJustify;
};

// The margin left of the current column when it is scrolled into view.
constexpr S4 ImageLineStepPixels = 24;

// Opens the find window on a view's filter; the frame installs it.
using TFindDialogHook = std::function<void(TTextFilter& Filter)>;
void SetFindDialogHook(TFindDialogHook Hook);
// Whether Scroll Lock is on; off while nobody installs a query.
using TScrollLockQuery = std::function<bool()>;
void SetScrollLockQuery(TScrollLockQuery Query);

// What the grid needs to know of the window it is shown in.
struct TGridViewport {
    // The control's size.
    S4 Width = 0;
    S4 Height = 0;
    // The visible height less a horizontal bar.
    S4 NowMaxHeight = 0;
    S4 OfsX = 0;
    S4 OfsY = 0;
    double Zoom = 1;
    bool Focused = false;
    bool HotTrack = true;
    // The height of the horizontal scroll bar.
    S4 ScrollBarHHeight = 17;
};

class TGridModel {
public:
    TGridModel();
    virtual ~TGridModel();
    TGridModel(const TGridModel&) = delete;
    TGridModel& operator=(const TGridModel&) = delete;

    TOnGetRowCount OnGetRowCount;
    TOnGetData OnGetData;
    TLVColumnClickEvent OnColumnClick;
    TOnCellClick OnCellClick;

    int ColumnCount() const { return FColumnCount; }
    void SetColumnCount(int Value);
    const TColumns& Columns() const { return FColumns; }
    const TArrayOfSG& ColumnOrder() const { return FColumnOrder; }
    void SetColumn(int Index, const std::string& Caption, S4 Width, TAlignment Alignment = taLeftJustify,
                   bool Sortable = true, bool OwnDraw = false);
    void AddColumn(const std::string& Caption, S4 Width, TAlignment Alignment = taLeftJustify, bool Sortable = true,
                   bool OwnDraw = false);
    void AddColumns(std::initializer_list<TColumnEntry> Entries);
    void SetAllSortable(bool Sortable);
    // The set width of a data column (the layout's "Width" keys).
    void SetColumnWidth(int Index, S4 Width);
    void SetColumnCaption(int Index, const std::string& Caption);

    int RowCount() const { return FAllRowCount; }
    void SetRowCount(int Value);
    int FilteredRowCount() const { return FFilteredRowCount; }
    // Position to data row; the first FilteredRowCount entries are the shown
    // rows. The owner's OnColumnClick sorts that part itself.
    TArrayOfSG& RowOrder() { return FRowOrder; }
    const TArrayOfSG& RowOrder() const { return FRowOrder; }
    S4 RowHeight() const { return FRowHeight; }
    int ActualRow() const { return FActualRow; }
    void SetActualRow(int Value);
    int ActualColumn() const { return FActualColumn; }
    int SelCount() const;
    const TArrayOfBG& SelectedRows() const { return FSelectedRows; }
    int SortBy() const { return FSortBy; }
    void SetSortBy(int Value);
    const TArrayOfSG& SortByIndexes() const { return FSortByIndexes; }
    const TArrayOfBG& SortByOrders() const { return FSortByOrders; }
    // The filter, created on first use.
    TTextFilter& TextFilter();
    bool HasTextFilter() const { return FTextFilter != nullptr; }

    void DataChanged();
    // Index is a row position.
    void SelectRow(int Index);
    void SelectAll();
    void DeselectAll();
    void SelectInvert();
    S4 CellWidth(const std::string& Text);
    S4 IdealHeight();
    void OptimalColumnsWidth();
    // The selected shown rows, visible columns joined by tabs, lines ended by CR LF.
    std::string SelectionText();
    void CopySelection();
    void Serialize(TDIniFile& IniFile, const std::string& Section, bool Save);

    // The position of a data row among the shown rows, -1 when it is not shown.
    int RowPosition(int DataRow) const;
    // The sort key index of a data column, -1 when it is no key.
    int SortKeyIndex(int DataColumn) const;
    void MoveColumn(int From, int To);

    // The area, display column and row position under a point of the control
    // (only over the image area; elsewhere vaNone and -1, -1).
    struct THit {
        TViewAction Where = vaNone;
        int Column = -1;
        int Row = -1;
    };
    THit ViewHitTest(int X, int Y, bool OverImageArea);

    // Selection after a click or key at display column C and row position P.
    void CellClick(int C, int P, TShiftState Shift);
    void ApplyFilterAndSort();
    void UpdateColumnVisibility();
    void UpdateColumnWidths();
    void UpdateUserArea();
    void ScrollToActual();
    // The font height and row height at the zoom, then the widths and the area.
    void ApplyZoom(TCanvas& Canvas, const TFont& ControlFont, double Zoom);

    // Input as the window hands it over. Where and bar state come from the
    // image control: OverImageArea is its part under the mouse being the image
    // area, BarAction that a scroll-bar action runs.
    void GridMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y, bool OverImageArea, bool BarAction);
    void GridMouseMove(TShiftState Shift, int X, int Y, bool OverImageArea);
    void GridMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y, bool OverImageArea, bool BarAction);
    // A double click on a column edge fits the column; the press of the
    // double click that follows (ssDouble) then neither presses nor moves.
    void GridDblClick();
    void GridMouseLeave();
    // True when the key was the grid's alone (the image control gets nothing).
    bool GridKeyDown(U2& Key, TShiftState Shift);
    void GridKeyPress(const std::string& Key);
    bool ResizeRunning() const { return ColumnMove >= 0; }
    // The cursor over the grid's area after the last move.
    TCursor GridCursor() const { return FGridCursor; }
    TViewAction Where() const { return FWhere; }
    int HotRow() const { return FHotRow; }
    int HotColumn() const { return FHotColumn; }
    const std::string& SearchText() const { return FSearchText; }

    // Draws rows, header and focus frame into the back buffer; the text
    // canvas is Bitmap's. Sets the hint of a cut text under the mouse.
    void PaintCells(TDBitmap& Bitmap);
    const std::string& CellHint() const { return FHint; }
    bool CellHintShown() const { return FShowHint; }

    // The window's state; a grid without window keeps what SetViewport gave.
    virtual TGridViewport Viewport() const { return FViewport; }
    void SetViewport(const TGridViewport& Value) { FViewport = Value; }
    // The content the window scrolls over: (0, 0, Right, Bottom), inclusive.
    const TRect& ContentArea() const { return FContentArea; }

protected:
    // Hooks of the window.
    virtual TObject* EventSender() { return nullptr; }
    virtual void GridRepaint() {}
    // The event Enter fires: the control's double click.
    virtual TNotifyEvent& DoubleClickEvent() { return FDoubleClick; }
    virtual void ContentAreaChanged() {}
    // Scrolls so that the rectangle of content pixels is visible.
    virtual void ShowContentRect(const TRect& Rect) {}
    virtual void ShowHintChanged() {}
    // Runs the zoom setter with the present zoom (font and row height, widths)
    // on the canvas painted into.
    virtual void ReapplyZoom(TCanvas& Canvas);
    // A canvas for measuring text, and the grid's font at zoom 1.
    virtual TCanvas& MeasureCanvas() { return FMeasureCanvas; }
    virtual const TFont& GridFont() const { return FFont; }
    // The image control's own keys of the layout.
    virtual void SerializeImage(TDIniFile& IniFile, const std::string& Section, bool Save);

    // The text of a cell through OnGetData; an exception of the event is
    // logged and gives "".
    std::string CellText(int DataColumn, int DataRow, const TRect& Rect = {});
    // The same into Data, whose memory is reused from cell to cell.
    void FetchCellText(std::string& Data, int DataColumn, int DataRow, const TRect& Rect = {});
    int RefreshRowCount();
    // Left edge of a display position in content pixels (hidden columns count 0).
    S4 ColumnLeft(int Position) const;
    S4 ContentWidth() const;
    void GrowRows(int Count);
    void SortShownRows();
    void CancelResize();
    void SearchTyped(const std::string& Key);

    // The fields of the grid.
    int ColumnMove = -1;
    S4 ColumnMoveX = 0;
    S4 ColumnMoveW = 0;
    std::string FLastKey;
    std::string FSearchText;
    int DragColumn = -1;
    S4 DragFrom = 0;
    S4 FRowHeight = 0;
    int FHotRow = -1;
    int FHotColumn = -1;
    int FStartShift = 0;
    int FColumnCount = 0;
    int FAllRowCount = 0;
    int FFilteredRowCount = 0;
    int FActualRow = -1;
    int FActualColumn = -1;
    TColumns FColumns;
    TArrayOfSG FColumnOrder;
    TArrayOfSG FRowOrder;
    TArrayOfBG FSelectedRows;
    TArrayOfSG FSortByIndexes;
    TArrayOfBG FSortByOrders;
    int FSortBy = -1;
    std::unique_ptr<TTextFilter> FTextFilter;
    TViewAction FWhere = vaNone;
    TViewAction LWhere = vaNone;
    int IX = -1;
    int IY = -1;
    TCursor FGridCursor = crDefault;
    std::string FHint;
    bool FShowHint = false;
    // The double click fitted a column at its edge; the press that ends the
    // double click then lands elsewhere and is no header press.
    bool FEdgeFitted = false;

private:
    TGridViewport FViewport;
    TRect FContentArea{};
    TFont FFont;
    TCanvas FMeasureCanvas;
    TNotifyEvent FDoubleClick;
};

// The grid on the zoomable image control: its scrolling, scroll bars, wheel
// and zoom; the cells are painted in the image control's OnFill step.
class TDView : public TDImage, public TGridModel {
public:
    explicit TDView(TComponent* owner);
    ~TDView() override;

    // Also the font and row height at the zoom, the widths and the area.
    void SetZoom(double value) override;
    // Pages and lines of rows.
    void PageDownUp(int n) override;
    void LineDownUp(int n) override;
    // The image control's keys and the layout, in the control's section.
    void Serialize(TDIniFile& IniFile, bool Save);

    TGridViewport Viewport() const override;

    // The row menu: a right click opens it at the pointer, Shift+F10 and the
    // menu key at the current row; Enter runs its default item. Not owned.
    TPopupMenu* PopupMenu = nullptr;
    // Opens the row menu below the current row (below the header without one).
    void PopupAtCurrentRow();

protected:
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseLeave() override;
    void DblClick() override;
    void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
    void KeyPress(std::string& Key) override;
    bool WantSpecialKey(std::uint16_t Key) override;

    TObject* EventSender() override { return this; }
    void GridRepaint() override { Invalidate(); }
    TNotifyEvent& DoubleClickEvent() override { return OnDblClick; }
    void ContentAreaChanged() override;
    void ShowContentRect(const TRect& Rect) override;
    void ShowHintChanged() override;
    TCanvas& MeasureCanvas() override { return Canvas(); }
    const TFont& GridFont() const override { return Font(); }
    void SerializeImage(TDIniFile& IniFile, const std::string& Section, bool Save) override;

private:
    // The part under the point is the image area (not a scroll bar).
    bool OverImageArea(int X, int Y) const;
    // Clicks the row menu's default item after its OnPopup; false when it has none shown.
    bool RunDefaultMenuItem();
};
