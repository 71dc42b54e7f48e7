/*
 * Implements a grid as a model, TGridModel, and a control, TDView, that shows it on a zoomable,
 * scrolling image. Selection and current row are kept by data row; FRowOrder maps shown positions
 * to data rows, and its first FFilteredRowCount entries are the rows shown. FColumnOrder does the
 * same for columns. Cell texts come from event handlers; ApplyFilterAndSort rebuilds the row
 * order, and DataChanged goes on to refresh visibility, widths and scroll area. TDView passes
 * mouse and key events to the model, which keeps the last hit test in FWhere, IX and IY.
 */
#include "controls/uDView.h"

#include "base/uMath.h"
#include "base/uMsg.h"
#include "base/uSorts.h"
#include "controls/uDWinControl.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Menu.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <numeric>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

// Held inside a function so that it is constructed at first use, whatever order other units
// initialise in.
TFindDialogHook& FindDialogHook() {
    static TFindDialogHook Hook;
    return Hook;
}

TScrollLockQuery& ScrollLockQuery() {
    static TScrollLockQuery Query;
    return Query;
}

// Without a query set, scroll lock counts as off.
bool ScrollLockOn() {
    const TScrollLockQuery& Query = ScrollLockQuery();
    return Query && Query();
}

// Unselects rows From to To (exclusive), checked: an index past the end of a
// vector<bool> lands in its spare storage, where neither the library's
// assertions nor the address checks see it, so a row not held throws here.
void Unselect(TArrayOfBG& Rows, std::size_t From, std::size_t To) {
    for (std::size_t I = From; I < To; ++I) Rows.at(I) = false;
}

void LogEventException(const std::exception& E) {
    LogException(E, "TDView");
}

// Bytes outside a to z stay as they are, so UTF-8 sequences survive; letters beyond ASCII
// therefore keep their case in the search.
char AsciiUpper(char C) {
    return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
}

std::string AsciiUpperText(std::string Text) {
    for (char& C : Text) C = AsciiUpper(C);
    return Text;
}

// The first UTF-8 character of a text (its bytes), "" for an empty text.
std::string FirstUtf8Char(const std::string& Text) {
    if (Text.empty()) return {};
    const auto Lead = static_cast<unsigned char>(Text[0]);
    // The lead byte gives the length: 0xC3 starts two bytes, 0xE2 three. A stray continuation byte
    // counts as one, and a character cut off at the end yields the bytes that are there.
    std::size_t Length = Lead < 0x80 ? 1 : Lead >= 0xF0 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC0 ? 2 : 1;
    return Text.substr(0, std::min(Length, Text.size()));
}

// Keys that move the current row.
bool IsMoveKey(U2 Key) {
    return Key == VK_PRIOR || Key == VK_NEXT || Key == VK_END || Key == VK_HOME || Key == VK_UP || Key == VK_DOWN;
}

constexpr TCursor crHSplit = crSizeWE;
// Pixels to either side of a column's edge that still grab it for resizing.
constexpr S4 ResizeEdge = 4;
// A press that moves fewer pixels sideways than this is a click that sorts.
constexpr S4 ClickMovement = 3;
// A drag must not reach 0, because a Width of 0 means an equal share of the view.
constexpr S4 MinColumnWidth = 3;
// Keeps a damaged options file from asking for huge key arrays.
constexpr int MaxSortKeys = 1024;

} // namespace

void SetFindDialogHook(TFindDialogHook Hook) {
    FindDialogHook() = std::move(Hook);
}

void SetScrollLockQuery(TScrollLockQuery Query) {
    ScrollLockQuery() = std::move(Query);
}

TGridModel::TGridModel() {
    SetMessageFont(FFont);
    FMeasureCanvas.Font = FFont;
    FRowHeight = FMeasureCanvas.TextHeight("W") + 5;
}

TGridModel::~TGridModel() = default;

// New columns go to the end of the order; shrinking {2, 0, 1} to two columns leaves {0, 1}. Sort
// keys that name a removed column are dropped, and the current, hot, dragged and resized columns
// fall back to -1 when out of range.
void TGridModel::SetColumnCount(int Value) {
    Value = std::max(Value, 0);
    if (Value == FColumnCount) return;
    const int Old = FColumnCount;
    FColumns.resize(static_cast<std::size_t>(Value));
    for (int I = Old; I < Value; ++I) {
        TColumn& C = FColumns[static_cast<std::size_t>(I)];
        C = TColumn{};
        C.Caption = "<Empty>";
    }
    // Order entries of removed columns go; the others keep their sequence.
    TArrayOfSG Order;
    Order.reserve(static_cast<std::size_t>(Value));
    for (S4 Column : FColumnOrder)
        if (Column < Value) Order.push_back(Column);
    for (int I = Old; I < Value; ++I) Order.push_back(I);
    FColumnOrder = std::move(Order);
    FColumnCount = Value;
    // The two sort arrays run in parallel, so both lose the same entry; going backwards keeps the
    // indexes still to be visited valid.
    for (std::size_t K = FSortByIndexes.size(); K-- > 0;) {
        if (FSortByIndexes[K] >= Value) {
            FSortByIndexes.erase(FSortByIndexes.begin() + static_cast<std::ptrdiff_t>(K));
            FSortByOrders.erase(FSortByOrders.begin() + static_cast<std::ptrdiff_t>(K));
        }
    }
    if (FActualColumn >= Value) FActualColumn = -1;
    if (ColumnMove >= Value) ColumnMove = -1;
    if (DragColumn >= Value) DragColumn = -1;
    if (FHotColumn >= Value) FHotColumn = -1;
}

void TGridModel::SetColumn(int Index, const std::string& Caption, S4 Width, TAlignment Alignment, bool Sortable,
                           bool OwnDraw) {
    if (Index < 0 || Index >= FColumnCount) return;
    TColumn& C = FColumns[static_cast<std::size_t>(Index)];
    C.Caption = Caption;
    C.Width = std::max(Width, 0);
    C.Alignment = Alignment;
    C.Click = Sortable;
    C.OwnDraw = OwnDraw;
    // The shown width stays 0 until UpdateColumnWidths runs, so the column takes no room before
    // that.
    C.RealWidth = 0;
}

void TGridModel::SetColumnCaption(int Index, const std::string& Caption) {
    if (Index >= 0 && Index < FColumnCount) FColumns[static_cast<std::size_t>(Index)].Caption = Caption;
}

void TGridModel::AddColumn(const std::string& Caption, S4 Width, TAlignment Alignment, bool Sortable, bool OwnDraw) {
    SetColumnCount(FColumnCount + 1);
    SetColumn(FColumnCount - 1, Caption, Width, Alignment, Sortable, OwnDraw);
}

void TGridModel::AddColumns(std::initializer_list<TColumnEntry> Entries) {
    for (const TColumnEntry& E : Entries) {
        SetColumnCount(FColumnCount + 1);
        TColumn& C = FColumns.back();
        C.Caption = E.Caption;
        C.Width = std::max(E.Width, 0);
        C.Alignment = E.Alignment;
        C.RealWidth = 0;
    }
}

void TGridModel::SetAllSortable(bool Sortable) {
    for (TColumn& C : FColumns) C.Click = Sortable;
}

void TGridModel::SetColumnWidth(int Index, S4 Width) {
    if (Index < 0 || Index >= FColumnCount) return;
    FColumns[static_cast<std::size_t>(Index)].Width = std::max(Width, 0);
    UpdateColumnWidths();
    GridRepaint();
}

// Both arrays keep the same size, which may exceed FAllRowCount, so loops over rows stop at
// FAllRowCount and not at the array's end.
void TGridModel::GrowRows(int Count) {
    int NewCount = Count;
    if (GrowToPowerOfTwo(static_cast<int>(FRowOrder.size()), NewCount)) {
        FRowOrder.resize(static_cast<std::size_t>(NewCount));
        FSelectedRows.resize(static_cast<std::size_t>(NewCount));
    }
}

// An unchanged count still filters, sorts and repaints, so this also serves as a refresh.
void TGridModel::SetRowCount(int Value) {
    Value = std::max(Value, 0);
    if (Value != FAllRowCount) {
        // Rows that go are no longer selected nor current; cleared while the
        // array still holds them, as growing to no rows empties it.
        Unselect(FSelectedRows, std::min(static_cast<std::size_t>(Value), FSelectedRows.size()), FSelectedRows.size());
        if (FActualRow >= Value) FActualRow = -1;
        GrowRows(Value);
        if (Value <= FAllRowCount) {
            // The old order may name rows that are gone, so shrinking starts again from the plain
            // one.
            FillIndexes(FRowOrder, Value);
        } else {
            for (int I = FAllRowCount; I < Value; ++I) FRowOrder[static_cast<std::size_t>(I)] = I;
        }
        FAllRowCount = Value;
    }
    ApplyFilterAndSort();
    GridRepaint();
}

// Value is a data row, not a position. The selection stays as it is, and a row the filter hides
// becomes current without scrolling.
void TGridModel::SetActualRow(int Value) {
    if (Value == FActualRow) return;
    FActualRow = Value;
    ScrollToActual();
}

// Selected rows that the filter hides count too.
int TGridModel::SelCount() const {
    int Count = 0;
    for (int I = 0; I < FAllRowCount; ++I) Count += FSelectedRows[static_cast<std::size_t>(I)] ? 1 : 0;
    return Count;
}

void TGridModel::SetSortBy(int Value) {
    // A column that is out of range or not sortable clears the sort, which puts the rows back in
    // data order.
    if (Value < 0 || Value >= FColumnCount || !FColumns[static_cast<std::size_t>(Value)].Click) Value = -1;
    FSortByIndexes.clear();
    FSortByOrders.clear();
    if (Value >= 0) {
        FSortByIndexes.push_back(Value);
        FSortByOrders.push_back(false);
    }
    FSortBy = Value;
    ApplyFilterAndSort();
    GridRepaint();
}

TTextFilter& TGridModel::TextFilter() {
    if (!FTextFilter) FTextFilter = std::make_unique<TTextFilter>();
    return *FTextFilter;
}

std::string TGridModel::CellText(int DataColumn, int DataRow, const TRect& Rect) {
    std::string Data;
    FetchCellText(Data, DataColumn, DataRow, Rect);
    return Data;
}

// Data is the caller's buffer, reused from row to row by the filter and the sort. A handler that
// throws yields an empty text, so one failing cell does not stop the loop over the others.
void TGridModel::FetchCellText(std::string& Data, int DataColumn, int DataRow, const TRect& Rect) {
    Data.clear();
    if (!OnGetData) return;
    try {
        OnGetData(EventSender(), Data, DataColumn, DataRow, Rect);
    } catch (const std::exception& E) {
        LogEventException(E);
        Data.clear();
    }
}

// A failing handler keeps the old count. When the count changed, SetRowCount also filters, sorts
// and repaints before this returns.
int TGridModel::RefreshRowCount() {
    if (OnGetRowCount) {
        int Count = FAllRowCount;
        try {
            Count = OnGetRowCount(EventSender());
        } catch (const std::exception& E) {
            LogEventException(E);
        }
        if (Count != FAllRowCount) SetRowCount(Count);
    }
    return FAllRowCount;
}

// Visibility is settled before the widths, since UpdateColumnWidths ends by adding up the visible
// columns for the scroll area.
void TGridModel::DataChanged() {
    ApplyFilterAndSort();
    UpdateColumnVisibility();
    UpdateColumnWidths();
    GridRepaint();
}

// Index is a shown position. The row joins the selection while the others stay selected; there is
// no scroll or repaint here.
void TGridModel::SelectRow(int Index) {
    // Positions past the shown rows hold no row.
    if (Index < 0 || Index >= FFilteredRowCount) return;
    FActualRow = FRowOrder[static_cast<std::size_t>(Index)];
    FSelectedRows[static_cast<std::size_t>(FActualRow)] = true;
    if (OnCellClick) OnCellClick(EventSender(), -1, Index, 0);
}

// Rows hidden by the filter are selected as well. A click event with column and row -1 tells the
// owner that the selection changed as a whole.
void TGridModel::SelectAll() {
    for (int I = 0; I < FAllRowCount; ++I) FSelectedRows[static_cast<std::size_t>(I)] = true;
    if (OnCellClick) OnCellClick(EventSender(), -1, -1, 0);
    GridRepaint();
}

void TGridModel::DeselectAll() {
    for (int I = 0; I < FAllRowCount; ++I) FSelectedRows[static_cast<std::size_t>(I)] = false;
    if (OnCellClick) OnCellClick(EventSender(), -1, -1, 0);
    GridRepaint();
}

void TGridModel::SelectInvert() {
    for (int I = 0; I < FAllRowCount; ++I)
        FSelectedRows[static_cast<std::size_t>(I)] = !FSelectedRows[static_cast<std::size_t>(I)];
    if (OnCellClick) OnCellClick(EventSender(), -1, -1, 0);
    GridRepaint();
}

// The result is for zoom 1, as UpdateColumnWidths applies the zoom later. The canvas font is
// borrowed for the measurement and put back.
S4 TGridModel::CellWidth(const std::string& Text) {
    TCanvas& Canvas = MeasureCanvas();
    const TFont Saved = Canvas.Font;
    Canvas.Font = GridFont();
    Canvas.Font.Style = 0;
    const S4 Width = Canvas.TextWidth(Text) + 16;
    Canvas.Font = Saved;
    return std::max(Width, MinColumnWidth);
}

// The header adds one row: 10 rows of 20 pixels without a scroll bar need 11 * 20 + 2 = 222.
S4 TGridModel::IdealHeight() {
    return (FAllRowCount + 1) * FRowHeight + Viewport().ScrollBarHHeight + 2;
}

// Fetches each cell of each visible column, so the cost grows with rows times columns. Captions
// are not measured, and without rows the widths stay.
void TGridModel::OptimalColumnsWidth() {
    RefreshRowCount();
    if (FAllRowCount > 0) {
        for (int C = 0; C < FColumnCount; ++C) {
            TColumn& Column = FColumns[static_cast<std::size_t>(C)];
            if (!Column.Visible) continue;
            S4 Widest = MinColumnWidth;
            for (int R = 0; R < FAllRowCount; ++R) Widest = std::max(Widest, CellWidth(CellText(C, R)));
            Column.Width = Widest;
        }
    }
    UpdateColumnWidths();
    GridRepaint();
}

// Follows what is shown: rows in sorted order, columns in display order, with hidden columns and
// filtered-out rows left out. Cells are parted by tabs and each row ends with a line break, the
// last one too.
std::string TGridModel::SelectionText() {
    std::string Text;
    if (!OnGetData) return Text;
    for (int P = 0; P < FFilteredRowCount; ++P) {
        const int Row = FRowOrder[static_cast<std::size_t>(P)];
        if (!FSelectedRows[static_cast<std::size_t>(Row)]) continue;
        bool First = true;
        for (int Position = 0; Position < FColumnCount; ++Position) {
            const int Column = FColumnOrder[static_cast<std::size_t>(Position)];
            if (!FColumns[static_cast<std::size_t>(Column)].Visible) continue;
            if (!First) Text += '\t';
            First = false;
            Text += CellText(Column, Row);
        }
        Text += "\r\n";
    }
    return Text;
}

void TGridModel::CopySelection() {
    const std::string Text = SelectionText();
    if (!Text.empty()) SetClipboardText(Text);
}

// The bare model has no image settings; TDView supplies its own version.
void TGridModel::SerializeImage(TDIniFile& IniFile, const std::string& Section, bool Save) {}

void TGridModel::Serialize(TDIniFile& IniFile, const std::string& Section, bool Save) {
    // Emptying comes first, so entries of a longer sort list saved earlier do not linger, and the
    // image settings written next are kept.
    if (Save) IniFile.EmptySection(Section);
    SerializeImage(IniFile, Section, Save);

    int KeyCount = static_cast<int>(FSortByIndexes.size());
    if (Save) {
        IniFile.WriteNum(Section, "SortByCount", KeyCount);
    } else {
        // A section without a count is read as holding one key, the one without a number in its
        // name.
        KeyCount = std::clamp(IniFile.ReadNum(Section, "SortByCount", 1), 0, MaxSortKeys);
        FSortByIndexes.resize(static_cast<std::size_t>(KeyCount), 0);
        FSortByOrders.resize(static_cast<std::size_t>(KeyCount), false);
    }
    for (int K = 0; K < KeyCount; ++K) {
        const std::string Suffix = K == 0 ? std::string() : std::to_string(K);
        S4 Column = FSortByIndexes[static_cast<std::size_t>(K)];
        bool Descending = FSortByOrders[static_cast<std::size_t>(K)];
        IniFile.RWNum(Section, "SortBy" + Suffix, Column, Save);
        IniFile.RWBool(Section, "SortBySwap" + Suffix, Descending, Save);
        FSortByIndexes[static_cast<std::size_t>(K)] = Column;
        FSortByOrders[static_cast<std::size_t>(K)] = Descending;
    }
    if (!Save) {
        // Keys that name no column are dropped.
        for (std::size_t K = FSortByIndexes.size(); K-- > 0;) {
            if (FSortByIndexes[K] < 0 || FSortByIndexes[K] >= FColumnCount) {
                FSortByIndexes.erase(FSortByIndexes.begin() + static_cast<std::ptrdiff_t>(K));
                FSortByOrders.erase(FSortByOrders.begin() + static_cast<std::ptrdiff_t>(K));
            }
        }
    }

    std::vector<bool> Used(static_cast<std::size_t>(FColumnCount), false);
    for (int J = 0; J < FColumnCount; ++J) {
        const std::string Index = std::to_string(J);
        TColumn& Column = FColumns[static_cast<std::size_t>(J)];
        IniFile.RWNum(Section, "Width" + Index, Column.Width, Save);
        if (Save) {
            IniFile.WriteNum(Section, "Order" + Index, FColumnOrder[static_cast<std::size_t>(J)]);
            continue;
        }
        Column.Width = std::max(Column.Width, 0);
        // The order must stay a permutation, or one column would be lost and another shown twice.
        // An entry already used takes the lowest free index: stored 2, 2, 2 loads as 2, 0, 1. A
        // free one exists, as fewer than FColumnCount are used at this point.
        S4 Order = std::clamp(IniFile.ReadNum(Section, "Order" + Index, J), 0, FColumnCount - 1);
        if (Used[static_cast<std::size_t>(Order)]) {
            Order = 0;
            while (Used[static_cast<std::size_t>(Order)]) ++Order;
        }
        Used[static_cast<std::size_t>(Order)] = true;
        FColumnOrder[static_cast<std::size_t>(J)] = Order;
    }
    // The loaded keys do not sort by themselves; the rows follow them at the next
    // ApplyFilterAndSort.
    if (!Save) UpdateColumnWidths();
}

// The result is -1 also for a data row that the filter hides. The scan is linear in the shown
// rows.
int TGridModel::RowPosition(int DataRow) const {
    if (DataRow < 0) return -1;
    for (int P = 0; P < FFilteredRowCount; ++P)
        if (FRowOrder[static_cast<std::size_t>(P)] == DataRow) return P;
    return -1;
}

int TGridModel::SortKeyIndex(int DataColumn) const {
    for (std::size_t K = 0; K < FSortByIndexes.size(); ++K)
        if (FSortByIndexes[K] == DataColumn) return static_cast<int>(K);
    return -1;
}

// To is the position the column ends at: in {0, 1, 2, 3}, moving 0 to 2 gives {1, 2, 0, 3}.
// Updating the widths and repainting is left to the caller.
void TGridModel::MoveColumn(int From, int To) {
    if (From < 0 || To < 0 || From >= FColumnCount || To >= FColumnCount || From == To) return;
    const S4 Column = FColumnOrder[static_cast<std::size_t>(From)];
    FColumnOrder.erase(FColumnOrder.begin() + From);
    FColumnOrder.insert(FColumnOrder.begin() + To, Column);
}

// Counted in zoomed pixels, with hidden columns taking none. Passing FColumnCount gives the width
// of the whole content.
S4 TGridModel::ColumnLeft(int Position) const {
    S4 Left = 0;
    for (int P = 0; P < Position && P < FColumnCount; ++P) {
        const TColumn& C = FColumns[static_cast<std::size_t>(FColumnOrder[static_cast<std::size_t>(P)])];
        if (C.Visible) Left += C.RealWidth;
    }
    return Left;
}

S4 TGridModel::ContentWidth() const {
    return ColumnLeft(FColumnCount);
}

// Finds the first visible column whose right edge reaches X in content coordinates; right of the
// last one nothing is hit. Hit.Column and Hit.Row are positions, not data indexes.
TGridModel::THit TGridModel::ViewHitTest(int X, int Y, bool OverImageArea) {
    THit Hit;
    if (!OverImageArea) return Hit;
    const TGridViewport V = Viewport();
    const S4 XC = X + V.OfsX;
    S4 Right = 0;
    int Position = -1;
    for (int P = 0; P < FColumnCount; ++P) {
        const TColumn& C = FColumns[static_cast<std::size_t>(FColumnOrder[static_cast<std::size_t>(P)])];
        if (!C.Visible) continue;
        Right += C.RealWidth;
        if (Right >= XC) {
            Position = P;
            break;
        }
    }
    if (Position < 0) return Hit;
    // The header does not scroll with the rows, so Y is compared without OfsY.
    if (Y < FRowHeight) {
        Hit.Where = vaColumnClick;
        Hit.Column = Position;
        S4 Edge = 0;
        // There is no break on a match: when two edges are in reach the right one wins, so a
        // column narrowed to a few pixels can be widened again.
        for (int P = 0; P < FColumnCount; ++P) {
            const TColumn& C = FColumns[static_cast<std::size_t>(FColumnOrder[static_cast<std::size_t>(P)])];
            if (!C.Visible) continue;
            Edge += C.RealWidth;
            if (std::abs(XC - Edge) <= ResizeEdge) {
                Hit.Where = vaColumnResize;
                Hit.Column = P;
            }
        }
        return Hit;
    }
    // With 20 pixel rows, Y = 50 and OfsY = 40 give (50 + 40 - 20) / 20 = 3.
    const int Row = FRowHeight > 0 ? (Y + V.OfsY - FRowHeight) / FRowHeight : -1;
    if (Row >= 0 && Row < FFilteredRowCount) {
        Hit.Where = vaRow;
        Hit.Column = Position;
        Hit.Row = Row;
    }
    return Hit;
}

// C and P are positions, -1 for none. Ctrl keeps the old selection. Shift selects from the anchor
// FStartShift to P and leaves the anchor; otherwise P becomes the anchor and its row is toggled,
// which selects it when the selection was just cleared. With the anchor at 2, Shift and 5 select 2
// to 5, then Shift and 0 select 0 to 2.
void TGridModel::CellClick(int C, int P, TShiftState Shift) {
    if (P >= FFilteredRowCount) P = -1;
    if (!(Shift & ssCtrl))
        for (int I = 0; I < FAllRowCount; ++I) FSelectedRows[static_cast<std::size_t>(I)] = false;
    if ((Shift & ssShift) && FActualRow != -1 && P != -1) {
        // The anchor is a position from an earlier order and may lie past the rows shown now.
        const int From = std::clamp(std::min(FStartShift, P), 0, FFilteredRowCount - 1);
        const int To = std::clamp(std::max(FStartShift, P), 0, FFilteredRowCount - 1);
        for (int I = From; I <= To; ++I)
            FSelectedRows[static_cast<std::size_t>(FRowOrder[static_cast<std::size_t>(I)])] = true;
    } else if (P != -1) {
        FStartShift = P;
        const auto Row = static_cast<std::size_t>(FRowOrder[static_cast<std::size_t>(P)]);
        FSelectedRows[Row] = !FSelectedRows[Row];
    }
    FActualRow = P == -1 ? -1 : FRowOrder[static_cast<std::size_t>(P)];
    // Space and the move keys pass -1, which makes the whole row current and stops type-to-search
    // until a column is current again.
    FActualColumn = C;
    if (OnCellClick) OnCellClick(EventSender(), C, P, Shift);
    ScrollToActual();
    GridRepaint();
}

namespace {

// A stable sort of rows by one text of each. Equal texts are collated once: the
// distinct texts are sorted, neighbours that collate equal share a rank, and the
// rows are then sorted stably by the ranks of their texts.
class TTextSort {
public:
    // For the texts b, a, b the distinct ones are {b, a} and RowIds is {0, 1, 0}. Sorting gives a
    // rank 0 and b rank 1, RowIds becomes {1, 0, 1}, and the second row moves to the front while
    // the two others keep their order.
    template <class TFetch> void Sort(std::span<S4> Rows, TFetch&& Fetch) {
        const std::size_t Count = Rows.size();
        // Ids keeps views of the distinct texts, which must not move.
        Distinct.clear();
        Distinct.reserve(Count);
        Ids.clear();
        Ids.reserve(Count);
        RowIds.resize(Count);
        for (std::size_t P = 0; P < Count; ++P) {
            Fetch(Cell, Rows[P]);
            const auto Found = Ids.find(Cell);
            if (Found != Ids.end()) {
                RowIds[P] = Found->second;
            } else {
                const auto Id = static_cast<S4>(Distinct.size());
                Distinct.push_back(Cell);
                Ids.emplace(Distinct.back(), Id);
                RowIds[P] = Id;
            }
        }
        const auto Texts = static_cast<S4>(Distinct.size());
        Order.resize(Distinct.size());
        std::iota(Order.begin(), Order.end(), 0);
        SortIndexByStrings(Order.data(), Distinct.data(), Texts, false);
        Rank.resize(Distinct.size());
        for (S4 J = 0, R = 0; J < Texts; ++J) {
            const auto Id = static_cast<std::size_t>(Order[static_cast<std::size_t>(J)]);
            // Texts that differ but collate equal must tie, or they would override the order set
            // by the less important keys.
            if (J > 0 &&
                CompareStringsByLocale(Distinct[static_cast<std::size_t>(Order[static_cast<std::size_t>(J - 1)])],
                                       Distinct[Id]) != 0)
                ++R;
            Rank[Id] = R;
        }
        for (std::size_t P = 0; P < Count; ++P) RowIds[P] = Rank[static_cast<std::size_t>(RowIds[P])];
        SortIndexByIntegers(true, false, Rows.data(), static_cast<S4>(Count), RowIds.data());
    }

private:
    std::vector<std::string> Distinct;
    std::unordered_map<std::string_view, S4> Ids;
    std::vector<S4> RowIds, Order, Rank;
    std::string Cell;
};

} // namespace

// Sorts by the least important key first: each built-in pass is stable, so the first key, sorted
// last, decides. A pass sorts ascending and is then reversed as a whole where needed.
void TGridModel::SortShownRows() {
    const std::size_t Keys = FSortByIndexes.size();
    if (Keys == 0) return;
    // A later pass's reversal also reverses the ties of the earlier passes.
    std::vector<bool> Reverse(Keys);
    bool Parity = false;
    // Parity is true while an odd number of the keys so far reverse. With a descending first key
    // and an ascending second one both passes reverse: the second key's pass ends up descending,
    // and the first key's reversal turns it back to ascending.
    for (std::size_t K = 0; K < Keys; ++K) {
        Reverse[K] = FSortByOrders[K] != Parity;
        Parity = Parity != Reverse[K];
    }
    const std::span<S4> Shown(FRowOrder.data(), static_cast<std::size_t>(FFilteredRowCount));
    TTextSort Sorter;
    for (std::size_t K = Keys; K-- > 0;) {
        const int Column = FSortByIndexes[K];
        try {
            // A handler replaces the built-in sort and finds the column in FSortBy and in the copy
            // it receives. It has to leave ascending order, since the reversal below applies to it
            // too.
            if (OnColumnClick) {
                FSortBy = Column;
                TColumn Described;
                if (Column >= 0 && Column < FColumnCount) Described = FColumns[static_cast<std::size_t>(Column)];
                OnColumnClick(EventSender(), Described);
            } else {
                if (!OnGetData) return;
                Sorter.Sort(Shown, [&](std::string& Data, S4 Row) { FetchCellText(Data, Column, Row); });
            }
            if (Reverse[K]) ReverseIntegerArray(Shown, FFilteredRowCount);
        } catch (const std::exception& E) {
            LogEventException(E);
        }
    }
}

// Afterwards the first FFilteredRowCount entries of FRowOrder are the shown rows; what lies behind
// them is left over and must not be read. Selection and current row are kept by data row and so
// need no change.
void TGridModel::ApplyFilterAndSort() {
    if (FAllRowCount <= 0) {
        FFilteredRowCount = 0;
        UpdateUserArea();
        return;
    }
    if (!FTextFilter || FTextFilter->IsEmpty()) {
        FillIndexes(FRowOrder, FAllRowCount);
        FFilteredRowCount = FAllRowCount;
    } else {
        int Shown = 0;
        TTextMatcher Matcher(*FTextFilter);
        std::string Text;
        for (int Row = 0; Row < FAllRowCount; ++Row) {
            bool Accepted = false;
            // Hidden columns are searched too, and the first cell that matches settles the row.
            // When rows 1 and 3 of five match, FRowOrder begins 1, 3 and two rows are shown.
            for (int Column = 0; Column < FColumnCount && !Accepted; ++Column) {
                FetchCellText(Text, Column, Row);
                Accepted = Matcher.Accept(Text);
            }
            if (Accepted) FRowOrder[static_cast<std::size_t>(Shown++)] = Row;
        }
        FFilteredRowCount = Shown;
    }
    if (FFilteredRowCount > 1) SortShownRows();
    UpdateUserArea();
}

// A column shows when at least one row has text in it, so an empty column costs a fetch for each
// row. Without rows or a data handler the columns are all shown.
void TGridModel::UpdateColumnVisibility() {
    RefreshRowCount();
    if (OnGetData && FAllRowCount > 0) {
        for (int C = 0; C < FColumnCount; ++C) {
            TColumn& Column = FColumns[static_cast<std::size_t>(C)];
            Column.Visible = false;
            for (int R = 0; R < FAllRowCount && !Column.Visible; ++R) Column.Visible = !CellText(C, R).empty();
        }
    } else {
        for (TColumn& Column : FColumns) Column.Visible = true;
    }
}

void TGridModel::UpdateColumnWidths() {
    const TGridViewport V = Viewport();
    for (TColumn& C : FColumns) {
        // Width 0 takes an equal share, with hidden columns included in the count: 400 pixels over
        // 4 columns is 100, and zoom 1.5 makes it 150.
        const S4 Set = C.Width != 0 ? C.Width : (FColumnCount > 0 ? V.Width / FColumnCount : 0);
        C.RealWidth = std::max(RoundToIntSaturated(static_cast<Extended>(Set) * V.Zoom), 0);
    }
    UpdateUserArea();
}

void TGridModel::UpdateUserArea() {
    // The image control scales the area by the zoom for its scroll range, so
    // the area is handed over at zoom 1 and the range matches the content.
    const double Zoom = Viewport().Zoom > 0 ? Viewport().Zoom : 1;
    const S4 Width = ContentWidth();
    const S4 Height = (FFilteredRowCount + 1) * FRowHeight;
    const TRect Area{0, 0, RoundToIntSaturated(Width / Zoom) - 1, RoundToIntSaturated(Height / Zoom)};
    if (Area == FContentArea) return;
    FContentArea = Area;
    ContentAreaChanged();
}

void TGridModel::ScrollToActual() {
    const int P = RowPosition(FActualRow);
    if (P < 0) return;
    TRect Target;
    if (FActualColumn < 0 || FActualColumn >= FColumnCount) {
        Target.Left = 0;
        Target.Right = ContentWidth() - 1;
    } else {
        const TColumn& C = FColumns[static_cast<std::size_t>(FColumnOrder[static_cast<std::size_t>(FActualColumn)])];
        Target.Left = ColumnLeft(FActualColumn) - ImageLineStepPixels;
        Target.Right = ColumnLeft(FActualColumn) + C.RealWidth - 1;
    }
    // The target is two rows tall because the header covers the first row height of the view. With
    // 20 pixel rows, position 3 lies at 80 to 99; asking for 60 to 99 keeps it below the header.
    Target.Top = P * FRowHeight;
    Target.Bottom = (P + 2) * FRowHeight - 1;
    ShowContentRect(Target);
}

// UpdateColumnWidths takes the zoom from Viewport and not from the parameter, so the control must
// hold its new zoom before this call.
void TGridModel::ApplyZoom(TCanvas& Canvas, const TFont& ControlFont, double Zoom) {
    Canvas.Font = ControlFont;
    S4 Height = RoundToIntSaturated(static_cast<Extended>(ControlFont.Height()) * Zoom);
    if (Height == 0) Height = 1;
    Canvas.Font.SetHeight(Height);
    FRowHeight = std::max(Canvas.TextHeight("W") + 5, 1);
    UpdateColumnWidths();
}

void TGridModel::ReapplyZoom(TCanvas& Canvas) {
    ApplyZoom(Canvas, GridFont(), Viewport().Zoom);
}

void TGridModel::GridMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y, bool OverImageArea,
                               bool BarAction) {
    // Refreshes FWhere, IX and IY for the press itself, as no move need have come just before it.
    GridMouseMove(Shift, X, Y, OverImageArea);
    // A double-click that fitted a column can also arrive as a press with ssDouble; by then the
    // edge may have moved from under the mouse, so that press is dropped. The flag is cleared in
    // either case.
    if (std::exchange(FEdgeFitted, false) && (Shift & ssDouble)) return;
    if (BarAction || (Button != mbLeft && Button != mbRight)) return;
    switch (FWhere) {
    case vaRow: {
        const auto Row = static_cast<std::size_t>(FRowOrder[static_cast<std::size_t>(IY)]);
        // A right press inside the selection keeps it, so a menu can apply to the selected rows.
        if (Button == mbRight && FSelectedRows[Row]) break;
        CellClick(IX, IY, Shift);
        break;
    }
    case vaColumnClick:
        if (Button == mbLeft) {
            DragColumn = IX;
            DragFrom = X;
        }
        break;
    case vaColumnResize:
        if (Button == mbLeft) {
            ColumnMove = FColumnOrder[static_cast<std::size_t>(IX)];
            TColumn& C = FColumns[static_cast<std::size_t>(ColumnMove)];
            // A column of an equal share starts from the width it shows.
            const double Zoom = Viewport().Zoom > 0 ? Viewport().Zoom : 1;
            const S4 Width = C.Width != 0 ? C.Width : RoundToIntSaturated(C.RealWidth / Zoom);
            // ColumnMoveX is the X at which the width would be 0: a press at 200 on a width of 80
            // stores 120, and a move to 230 gives 110. ColumnMoveW keeps the stored width, 0
            // included, for CancelResize.
            ColumnMoveX = X - Width;
            ColumnMoveW = C.Width;
        }
        break;
    case vaNone:
        if (OverImageArea && !(Shift & (ssShift | ssCtrl))) DeselectAll();
        break;
    }
}

void TGridModel::GridMouseMove(TShiftState Shift, int X, int Y, bool OverImageArea) {
    const TGridViewport V = Viewport();
    if (ColumnMove >= 0) {
        FColumns[static_cast<std::size_t>(ColumnMove)].Width = std::max(X - ColumnMoveX, MinColumnWidth);
        UpdateColumnWidths();
        GridRepaint();
    }
    // During a drag the hit test stands still, so FWhere keeps the place of the press; GridMouseUp
    // relies on that to recognise a header drag.
    if (DragColumn != -1 || ColumnMove != -1) {
        FGridCursor = crDefault;
        return;
    }
    const THit Hit = ViewHitTest(X, Y, OverImageArea);
    LWhere = FWhere;
    FWhere = Hit.Where;
    IX = Hit.Column;
    IY = Hit.Row;
    int Hot = -1;
    switch (FWhere) {
    case vaRow:
    case vaColumnClick:
        Hot = IX;
        FGridCursor = crDefault;
        break;
    case vaColumnResize:
        GridRepaint();
        FGridCursor = crHSplit;
        break;
    case vaNone: FGridCursor = crDefault; break;
    }
    const int HotRow = FWhere == vaRow ? IY : -1;
    bool Changed = FWhere != LWhere;
    if (V.HotTrack && (HotRow != FHotRow || Hot != FHotColumn)) Changed = true;
    // The hint belongs to the cell under the mouse.
    if ((HotRow != FHotRow || Hot != FHotColumn) && FShowHint) Changed = true;
    FHotRow = HotRow;
    FHotColumn = Hot;
    if (Changed) GridRepaint();
}

void TGridModel::GridMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y, bool OverImageArea, bool BarAction) {
    if (Button == mbLeft && FWhere == vaColumnClick && !BarAction && ColumnMove == -1) {
        const THit Hit = ViewHitTest(X, Y, OverImageArea);
        FWhere = Hit.Where;
        IX = Hit.Column;
        IY = Hit.Row;
        // A release over another column moves the dragged one there. On the same column it sorts,
        // unless the mouse ended 3 pixels or more from the press.
        if (DragColumn != -1 && IX != DragColumn && IX >= 0) {
            MoveColumn(DragColumn, IX);
            UpdateColumnWidths();
            GridRepaint();
        } else if (DragColumn != -1 && IX == DragColumn && std::abs(X - DragFrom) < ClickMovement) {
            const int Column = FColumnOrder[static_cast<std::size_t>(IX)];
            if (FColumns[static_cast<std::size_t>(Column)].Click) {
                // A plain click makes the column the sole key and flips it if it was the first
                // one; Ctrl adds it as the last key or flips it in place. From {2 ascending}, a
                // click on 2 gives {2 descending}, then Ctrl and a click on 5 give {2 descending,
                // 5 ascending}.
                const int K = SortKeyIndex(Column);
                if (!(Shift & ssCtrl)) {
                    const bool Descending = K == 0 ? !FSortByOrders[0] : false;
                    FSortByIndexes.assign(1, Column);
                    FSortByOrders.assign(1, Descending);
                } else if (K == -1) {
                    FSortByIndexes.push_back(Column);
                    FSortByOrders.push_back(false);
                } else {
                    FSortByOrders[static_cast<std::size_t>(K)] = !FSortByOrders[static_cast<std::size_t>(K)];
                }
                DataChanged();
            }
        }
    }
    if (ColumnMove != -1) GridRepaint();
    // Both are cleared whatever the button or place of the release, so a drag does not outlast it.
    ColumnMove = -1;
    DragColumn = -1;
}

void TGridModel::GridDblClick() {
    if (FWhere != vaColumnResize || IX < 0 || IX >= FColumnCount) return;
    TColumn& C = FColumns[static_cast<std::size_t>(FColumnOrder[static_cast<std::size_t>(IX)])];
    C.Width = C.MaxWidth;
    FEdgeFitted = true;
    UpdateColumnWidths();
    GridRepaint();
}

void TGridModel::GridMouseLeave() {
    if (FWhere == vaNone) return;
    FWhere = vaNone;
    if (FHotRow != -1 || FHotColumn != -1) {
        FHotRow = -1;
        FHotColumn = -1;
        if (Viewport().HotTrack) GridRepaint();
    }
}

// ColumnMove must name a column, which GridKeyDown checks. The stored width returns, so a column
// that had an equal share has one again.
void TGridModel::CancelResize() {
    FColumns[static_cast<std::size_t>(ColumnMove)].Width = ColumnMoveW;
    ColumnMove = -1;
    DragColumn = -1;
    UpdateColumnWidths();
    GridRepaint();
}

// True means the key is used up, and TDView then clears it; false lets it go on to the image
// control.
bool TGridModel::GridKeyDown(U2& Key, TShiftState Shift) {
    if (Shift == ssCtrl && Key == 'A') {
        SelectAll();
        return true;
    }
    if (Shift == ssCtrl && Key == 'C') {
        CopySelection();
        return true;
    }
    if (Shift == ssCtrl && Key == 'F') {
        TTextFilter& Filter = TextFilter();
        Filter.OnUpdate = [this](TObject*) {
            ApplyFilterAndSort();
            GridRepaint();
        };
        if (const TFindDialogHook& Hook = FindDialogHook()) Hook(Filter);
        return true;
    }
    switch (Key) {
    case VK_RETURN:
        if (const TNotifyEvent& DblClick = DoubleClickEvent()) {
            // Enter counts as a double-click on a row, wherever the mouse is.
            FWhere = vaRow;
            DblClick(EventSender());
        }
        return false;
    case VK_ESCAPE:
        FSearchText.clear();
        if (ColumnMove >= 0) {
            CancelResize();
            return true;
        }
        return false;
    // Without a current row the position is -1, and CellClick clears the selection unless Ctrl is
    // held. With one, Ctrl and Space toggle it.
    case VK_SPACE: CellClick(-1, RowPosition(FActualRow), Shift); return false;
    default: break;
    }
    if (!IsMoveKey(Key)) return false;
    // With scroll lock on, the key is left to the image control instead of moving the current row.
    if (ScrollLockOn()) return false;
    if (FFilteredRowCount <= 0) return true;
    const int Last = FFilteredRowCount - 1;
    const int P = RowPosition(FActualRow);
    // A page leaves out the header: 200 pixels with 20 pixel rows give 9 rows. It is at least 1,
    // so paging moves even in a very low view.
    const int Page = std::max((Viewport().NowMaxHeight - FRowHeight) / std::max(FRowHeight, 1), 1);
    int N = P;
    switch (Key) {
    case VK_PRIOR: N = std::max(P - Page, 0); break;
    case VK_NEXT: N = P < 0 ? 0 : std::min(P + Page, Last); break;
    case VK_END: N = Last; break;
    case VK_HOME: N = 0; break;
    case VK_UP: N = P < 0 ? 0 : std::max(P - 1, 0); break;
    case VK_DOWN: N = P < 0 ? 0 : std::min(P + 1, Last); break;
    default: break;
    }
    // At either end the position does not change, and the selection is left alone.
    if (N != P) CellClick(-1, N, Shift);
    return true;
}

void TGridModel::GridKeyPress(const std::string& Key) {
    if (Key.empty() || static_cast<unsigned char>(Key[0]) < 0x20 || Key == "\x7F") return;
    if (!OnGetData || FFilteredRowCount <= 0 || FActualColumn < 0 || FActualColumn >= FColumnCount) return;
    SearchTyped(Key);
}

// Different keys build a prefix in FSearchText; the same key twice in a row steps through the rows
// that begin with that character instead. The scan starts after the current row and wraps, so the
// current row comes last: at position 3 of 5 the order is 4, 0, 1, 2, 3.
void TGridModel::SearchTyped(const std::string& Key) {
    const bool ByFirst = Key == FLastKey;
    if (!ByFirst) FSearchText += Key;
    FLastKey = Key;
    const std::string Wanted = AsciiUpperText(ByFirst ? Key : FSearchText);
    const int Column = FColumnOrder[static_cast<std::size_t>(FActualColumn)];
    const int Start = RowPosition(FActualRow) + 1;
    for (int I = 0; I < FFilteredRowCount; ++I) {
        const int P = (Start + I) % FFilteredRowCount;
        const std::string Text = AsciiUpperText(CellText(Column, FRowOrder[static_cast<std::size_t>(P)]));
        const bool Match = ByFirst ? FirstUtf8Char(Text) == Wanted : Text.starts_with(Wanted);
        if (Match) {
            CellClick(FActualColumn, P, 0);
            return;
        }
    }
    // No row has the longer prefix, so the search text starts over with this key, ready for the
    // next one to extend.
    if (!ByFirst) FSearchText = Key;
}

TDView::TDView(TComponent* owner) : TDImage(owner) {
    SetEnableZoom(true);
    OnFill = [this](TObject*) { PaintCells(Bitmap()); };
    TFont MessageFont = Font();
    SetMessageFont(MessageFont);
    SetFont(MessageFont);
    ApplyZoom(Bitmap().Canvas(), Font(), Zoom());
}

TDView::~TDView() {
    // The handler paints through this object, so it goes before the base image's destructor runs.
    OnFill = nullptr;
}

TGridViewport TDView::Viewport() const {
    TGridViewport V;
    V.Width = Width();
    V.Height = Height();
    V.NowMaxHeight = FNowMaxHeight;
    V.OfsX = OfsX();
    V.OfsY = OfsY();
    // The result is above 0 even when the control's zoom is not, so column widths can be
    // multiplied by it unchecked.
    V.Zoom = Zoom() > 0 ? Zoom() : 1;
    V.Focused = IsFocused();
    V.HotTrack = HotTrack();
    V.ScrollBarHHeight = ScrollBarHHeight;
    return V;
}

void TDView::SetZoom(double value) {
    TDImage::SetZoom(value);
    ApplyZoom(Bitmap().Canvas(), Font(), Zoom());
}

void TDView::PageDownUp(int n) {
    const S4 RH = std::max(FRowHeight, 1);
    // Pages are whole rows without the header: a height of 205 with 20 pixel rows scrolls 185 / 20
    // = 9 rows, 180 pixels.
    ScrollTo(FOfsX, FOfsY + n * ((FNowMaxHeight - RH) / RH) * RH);
}

void TDView::LineDownUp(int n) {
    ScrollTo(FOfsX, FOfsY + n * FRowHeight);
}

void TDView::Serialize(TDIniFile& IniFile, bool Save) {
    TGridModel::Serialize(IniFile, ControlPath(*this), Save);
}

void TDView::SerializeImage(TDIniFile& IniFile, const std::string& Section, bool Save) {
    TDImage::Serialize(IniFile, Save);
}

void TDView::ContentAreaChanged() {
    SetUserArea(ContentArea());
}

void TDView::ShowContentRect(const TRect& Rect) {
    OffsetOnRect(Rect);
}

void TDView::ShowHintChanged() {
    SetHint(CellHint());
    SetShowHint(CellHintShown());
}

bool TDView::OverImageArea(int X, int Y) const {
    return HitTest(X, Y) == mwScroll;
}

void TDView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    const bool BarAction = MouseAction != mwNone && MouseAction != mwScroll;
    GridMouseDown(Button, Shift, X, Y, OverImageArea(X, Y), BarAction);
    TDImage::MouseDown(Button, Shift, X, Y);
}

void TDView::MouseMove(TShiftState Shift, int X, int Y) {
    // The image goes first, so the grid judges by the MouseAction this move leaves behind.
    TDImage::MouseMove(Shift, X, Y);
    GridMouseMove(Shift, X, Y, MouseAction == mwNone && OverImageArea(X, Y));
    SetAreaCursor(GridCursor());
}

void TDView::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // Read before the image handles the release, which may end the action.
    const bool BarAction = MouseAction != mwNone && MouseAction != mwScroll;
    TDImage::MouseUp(Button, Shift, X, Y);
    GridMouseUp(Button, Shift, X, Y, OverImageArea(X, Y), BarAction);
    if (Button == mbRight && PopupMenu && !BarAction) {
        const TPoint P = ClientToScreen({X, Y});
        PopupMenu->Popup(P.X, P.Y);
    }
}

void TDView::PopupAtCurrentRow() {
    if (!PopupMenu) return;
    const int P = RowPosition(FActualRow);
    int X = 0, Y = FRowHeight;
    if (P >= 0) {
        // Scrolling comes before the offsets are read. The menu then opens at the row's lower
        // edge: position 3 with 20 pixel rows and no offset gives 100, one header and four rows
        // down.
        ScrollToActual();
        if (FActualColumn >= 0 && FActualColumn < FColumnCount) X = ColumnLeft(FActualColumn) - OfsX();
        Y = (P + 2) * FRowHeight - OfsY();
    }
    // A row half under a scroll bar still gets its menu inside the control.
    X = std::clamp(X, 0, std::max(Width() - 1, 0));
    Y = std::clamp(Y, 0, std::max(Height() - 1, 0));
    const TPoint Screen = ClientToScreen({X, Y});
    PopupMenu->Popup(Screen.X, Screen.Y);
}

// PopupMenu must be set, which KeyDown checks. Submenus are not searched, and the first visible
// default item wins.
bool TDView::RunDefaultMenuItem() {
    // OnPopup sets the items' states for the selection, as before the menu shows.
    if (PopupMenu->OnPopup) PopupMenu->OnPopup(PopupMenu);
    const TMenuItem* Root = PopupMenu->Items();
    for (int I = 0; I < Root->Count(); ++I) {
        TMenuItem* Item = Root->Items(I);
        if (!Item->Default || !Item->Visible) continue;
        Item->Click();
        return true;
    }
    return false;
}

void TDView::MouseLeave() {
    TDImage::MouseLeave();
    GridMouseLeave();
}

void TDView::DblClick() {
    TDImage::DblClick();
    GridDblClick();
}

// Menu keys come first, then Enter for the default item, then the grid, then the image control;
// setting Key to 0 marks it as used. Without a default item Enter reaches GridKeyDown, which
// raises the double-click event and still passes the key on.
void TDView::KeyDown(std::uint16_t& Key, TShiftState Shift) {
    if (PopupMenu && ((Key == VK_F10 && Shift == ssShift) || (Key == VK_APPS && Shift == 0))) {
        Key = 0;
        PopupAtCurrentRow();
        return;
    }
    if (PopupMenu && Key == VK_RETURN && Shift == 0 && RunDefaultMenuItem()) {
        Key = 0;
        return;
    }
    if (GridKeyDown(Key, Shift)) {
        Key = 0;
        return;
    }
    TDImage::KeyDown(Key, Shift);
}

void TDView::KeyPress(std::string& Key) {
    TDImage::KeyPress(Key);
    // The base may have used up the key by emptying it.
    if (!Key.empty()) GridKeyPress(Key);
}

bool TDView::WantSpecialKey(std::uint16_t Key) {
    // Escape is claimed while a column resize runs, so that GridKeyDown gets it and cancels; at
    // other times the base decides.
    return (Key == VK_ESCAPE && ResizeRunning()) || TDImage::WantSpecialKey(Key);
}
