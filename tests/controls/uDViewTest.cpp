/*
 * Checks the grid in three settings: the model without a window, its painting into a bitmap, and
 * the whole control in a shown window. A test fills a table, sends mouse and key events at
 * computed points and reads back orders, selection, widths or pixels. Two numberings run side by
 * side: data indexes, which stay with a row or column, and display positions, which sorting,
 * filtering and moving change. Clicks go to positions, while the orders, the current row and the
 * sort keys hold data indexes. Column fitting and hints use what the last paint measured, so those
 * tests paint first.
 */
#include "controls/uDView.h"

#include "base/uSorts.h"
#include "controls/uTextFilter.h"
#include "graphics/uColor.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/CustomControl.h"
#include "platform/ui/Form.h"
#include "platform/ui/InputSimulation.h"
#include "tests/support/FourRowView.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFonts.h"
#include "tests/support/WindowFixture.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using TTable = std::vector<std::vector<std::string>>;

// A grid without a window over a table of texts (rows of columns).
class Grid : public ::testing::Test {
protected:
    void SetUp() override {
        PinTestFonts();
        Model = std::make_unique<TGridModel>();
        Model->SetViewport({.Width = 400, .Height = 300, .NowMaxHeight = 300});
        // The model asks by data row and column, not by display position, so Table keeps its
        // loaded order however the grid is sorted.
        Model->OnGetData = [this](TObject*, std::string& Data, int Col, int Row, const TRect&) {
            ++DataCalls;
            Data = Table.at(static_cast<std::size_t>(Row)).at(static_cast<std::size_t>(Col));
        };
    }

    // Columns are appended, so a second call in one test would add to those already there.
    // DataChanged comes last, when columns, rows and texts are all in place, because it decides
    // from the texts which columns are empty.
    void Load(TTable Rows, int Columns) {
        Table = std::move(Rows);
        for (int C = 0; C < Columns; ++C) Model->AddColumn("Col" + std::to_string(C), 60);
        Model->SetRowCount(static_cast<int>(Table.size()));
        Model->DataChanged();
    }

    // The data rows in the shown order.
    std::vector<int> Shown() const {
        const TArrayOfSG& Order = Model->RowOrder();
        // The order can be longer than what is shown, so only its first FilteredRowCount entries
        // count.
        return {Order.begin(), Order.begin() + Model->FilteredRowCount()};
    }

    // A point in the middle of a row's cell at a display column (each 60 wide).
    int CellX(int Position) const { return Position * 60 + 30; }
    // The header takes the first row height, so position 0 begins one RowHeight down: with a
    // height of 18 its middle is at 18 + 9 = 27. This holds only while the grid is not scrolled.
    int RowY(int Position) const { return (Position + 1) * Model->RowHeight() + Model->RowHeight() / 2; }
    int HeaderY() const { return Model->RowHeight() / 2; }

    void ClickCell(int Position, int Column, TShiftState Shift = 0, TMouseButton Button = mbLeft) {
        Model->GridMouseDown(Button, Shift, CellX(Column), RowY(Position), true, false);
        Model->GridMouseUp(Button, Shift, CellX(Column), RowY(Position), true, false);
    }
    // Press and release share one point, so the header sees a click and not a drag, which would
    // move the column.
    void ClickHeader(int Position, TShiftState Shift = 0) {
        Model->GridMouseDown(mbLeft, Shift, CellX(Position), HeaderY(), true, false);
        Model->GridMouseUp(mbLeft, Shift, CellX(Position), HeaderY(), true, false);
    }
    void Key(U2 K, TShiftState Shift = 0) { Model->GridKeyDown(K, Shift); }

    std::unique_ptr<TGridModel> Model;
    TTable Table;
    int DataCalls = 0;
};

TEST_F(Grid, NewColumnsAndTheirGrowingAndShrinking) {
    Model->SetColumnCount(3);
    const TColumn& C = Model->Columns()[2];
    EXPECT_EQ(C.Caption, "<Empty>");
    EXPECT_EQ(C.Width, 64);
    EXPECT_TRUE(C.Click);
    EXPECT_TRUE(C.Visible);
    EXPECT_FALSE(C.OwnDraw);
    EXPECT_EQ(C.Alignment, taLeftJustify);
    EXPECT_EQ(Model->ColumnOrder(), (TArrayOfSG{0, 1, 2}));
    Model->MoveColumn(2, 0);
    // Both arguments of MoveColumn are display positions: the column at position 2 goes to
    // position 0 and the others shift right.
    EXPECT_EQ(Model->ColumnOrder(), (TArrayOfSG{2, 0, 1}));
    // Removed columns leave the order; the others keep their sequence.
    Model->SetColumnCount(2);
    EXPECT_EQ(Model->ColumnOrder(), (TArrayOfSG{0, 1}));
    Model->SetColumnCount(4);
    EXPECT_EQ(Model->ColumnOrder(), (TArrayOfSG{0, 1, 2, 3}));
}

TEST_F(Grid, NoRowsShowOnlyTheHeader) {
    Load({{"a"}, {"b"}}, 1);
    Model->SetRowCount(0);
    EXPECT_EQ(Model->FilteredRowCount(), 0);
    EXPECT_EQ(Model->ViewHitTest(CellX(0), RowY(0), true).Where, vaNone);
    EXPECT_EQ(Model->ViewHitTest(CellX(0), HeaderY(), true).Where, vaColumnClick);
    EXPECT_EQ(Model->IdealHeight(), Model->RowHeight() + 17 + 2);
    Model->SetRowCount(10);
    // The header counts as one row height, so ten rows make eleven.
    EXPECT_EQ(Model->IdealHeight(), 11 * Model->RowHeight() + 17 + 2);
}

TEST_F(Grid, ShrinkingForgetsTheRowsThatWentAndGrowingAddsThemUnselected) {
    struct Case {
        int Shrink, Grow, KeptSelected;
    };
    // Ten selected rows shrink to none, to 3 and to 9, then grow to fewer, more and just as many
    // as before. The current row 9 is lost even in the last case, which leaves rows 0 to 8.
    for (const Case C : {Case{0, 4, 0}, Case{3, 12, 3}, Case{9, 10, 9}}) {
        SCOPED_TRACE(C.Shrink);
        Model = std::make_unique<TGridModel>();
        Model->SetViewport({.Width = 400, .Height = 300, .NowMaxHeight = 300});
        Model->SetColumnCount(1);
        Model->SetRowCount(10);
        Model->SelectAll();
        Model->SetActualRow(9);
        Model->SetRowCount(C.Shrink);
        EXPECT_EQ(Model->SelCount(), C.KeptSelected);
        EXPECT_EQ(Model->ActualRow(), -1);
        EXPECT_GE(Model->SelectedRows().size(), static_cast<std::size_t>(C.Shrink));
        EXPECT_GE(Model->RowOrder().size(), static_cast<std::size_t>(C.Shrink));
        Model->SetRowCount(C.Grow);
        ASSERT_GE(Model->SelectedRows().size(), static_cast<std::size_t>(C.Grow));
        EXPECT_EQ(Model->SelCount(), C.KeptSelected);
        for (int R = C.KeptSelected; R < C.Grow; ++R) EXPECT_FALSE(Model->SelectedRows()[R]) << R;
        // No rows beyond the count are marked either, so a later growth shows none.
        for (std::size_t R = C.Grow; R < Model->SelectedRows().size(); ++R) EXPECT_FALSE(Model->SelectedRows()[R]);
        EXPECT_EQ(Shown().size(), static_cast<std::size_t>(C.Grow));
    }
}

TEST_F(Grid, HeaderClicksSortAscendingThenDescendingStably) {
    Load({{"b", "1"}, {"a", "2"}, {"b", "3"}, {"a", "4"}, {"c", "5"}}, 2);
    ClickHeader(0);
    // Equal keys keep their data order: the two "a" are rows 1 and 3, the two "b" rows 0 and 2,
    // and "c" comes last.
    EXPECT_EQ(Shown(), (std::vector<int>{1, 3, 0, 2, 4}));
    EXPECT_EQ(Model->SortByIndexes(), (TArrayOfSG{0}));
    ClickHeader(0);
    // The descending order is the ascending one reversed, ties included.
    EXPECT_EQ(Shown(), (std::vector<int>{4, 2, 0, 3, 1}));
    EXPECT_EQ(Model->SortByOrders(), (TArrayOfBG{true}));
    // Ctrl adds the second key ascending; a plain click makes it the only key.
    ClickHeader(1, ssCtrl);
    EXPECT_EQ(Model->SortByIndexes(), (TArrayOfSG{0, 1}));
    EXPECT_EQ(Model->SortByOrders(), (TArrayOfBG{true, false}));
    // The first key stays descending, so "c" leads; within "b" and "a" the second key ascends, 1
    // before 3 and 2 before 4.
    EXPECT_EQ(Shown(), (std::vector<int>{4, 0, 2, 1, 3}));
    ClickHeader(1);
    EXPECT_EQ(Model->SortByIndexes(), (TArrayOfSG{1}));
    EXPECT_EQ(Model->SortByOrders(), (TArrayOfBG{false}));
    EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, 3, 4}));
    // A column that cannot be sorted is no key.
    Model->SetAllSortable(false);
    Model->SetSortBy(0);
    EXPECT_EQ(Model->SortBy(), -1);
    EXPECT_TRUE(Model->SortByIndexes().empty());
}

TEST_F(Grid, KeysDecideInOrderWithTheirOwnDirections) {
    // A ascending, B descending, C ascending
    Load({{"2", "x", "1"}, {"1", "x", "2"}, {"1", "y", "3"}, {"2", "y", "4"}, {"1", "x", "1"}, {"2", "y", "3"}}, 3);
    ClickHeader(0);
    ClickHeader(1, ssCtrl);
    // A second Ctrl click on a header that is already a key flips its direction and keeps its
    // place among the keys.
    ClickHeader(1, ssCtrl);
    ClickHeader(2, ssCtrl);
    EXPECT_EQ(Model->SortByOrders(), (TArrayOfBG{false, true, false}));
    // The first key puts rows 1, 2 and 4 before 0, 3 and 5. In the first group "y" (row 2)
    // precedes "x", where the third key puts row 4 before row 1. In the second group the "y" rows
    // 5 and 3 precede row 0.
    EXPECT_EQ(Shown(), (std::vector<int>{2, 4, 1, 5, 3, 0}));
}

TEST_F(Grid, OwnerSortsThroughColumnClick) {
    Load({{"3"}, {"1"}, {"2"}}, 1);
    std::vector<int> Sorted;
    Model->OnColumnClick = [&](TObject*, const TColumn& Column) {
        EXPECT_EQ(Column.Caption, "Col0");
        // The key is already set when the event comes, so a handler can ask for it. This handler
        // sorts ascending and ignores the direction, so the order 0, 2, 1 after the second click
        // is the grid's reversal of 1, 2, 0.
        EXPECT_EQ(Model->SortBy(), 0);
        TArrayOfSG& Order = Model->RowOrder();
        std::stable_sort(Order.begin(), Order.begin() + Model->FilteredRowCount(),
                         [&](int A, int B) { return Table[A][0] < Table[B][0]; });
    };
    ClickHeader(0);
    EXPECT_EQ(Shown(), (std::vector<int>{1, 2, 0}));
    ClickHeader(0);
    EXPECT_EQ(Shown(), (std::vector<int>{0, 2, 1}));
}

TEST_F(Grid, HeaderDragMovesColumnsAndSmallMovesOnlyClick) {
    Load({{"a", "b", "c"}}, 3);
    Model->GridMouseDown(mbLeft, 0, CellX(0), HeaderY(), true, false);
    Model->GridMouseMove(ssLeft, CellX(2), HeaderY(), true);
    Model->GridMouseUp(mbLeft, 0, CellX(2), HeaderY(), true, false);
    // The dragged column takes the last place and the others close up to the left. A drag must
    // leave the sort keys alone.
    EXPECT_EQ(Model->ColumnOrder(), (TArrayOfSG{1, 2, 0}));
    EXPECT_TRUE(Model->SortByIndexes().empty());
    // Released on the same header 3 pixels away: neither sorted nor moved.
    Model->GridMouseDown(mbLeft, 0, CellX(1), HeaderY(), true, false);
    Model->GridMouseUp(mbLeft, 0, CellX(1) + 3, HeaderY(), true, false);
    EXPECT_EQ(Model->ColumnOrder(), (TArrayOfSG{1, 2, 0}));
    EXPECT_TRUE(Model->SortByIndexes().empty());
    Model->GridMouseDown(mbLeft, 0, CellX(1), HeaderY(), true, false);
    Model->GridMouseUp(mbLeft, 0, CellX(1) + 2, HeaderY(), true, false);
    // Two pixels still make a click. Position 1 shows data column 2, and the key is the data
    // column.
    EXPECT_EQ(Model->SortByIndexes(), (TArrayOfSG{2}));
}

TEST_F(Grid, EdgeDragResizesWithinLimitsAndEscapeRestores) {
    Load({{"a", "a rather long text"}}, 2);
    const int Edge = 60;
    EXPECT_EQ(Model->ViewHitTest(Edge + 3, HeaderY(), true).Where, vaColumnResize);
    Model->GridMouseDown(mbLeft, 0, Edge, HeaderY(), true, false);
    Model->GridMouseMove(ssLeft, Edge + 15, HeaderY(), true);
    EXPECT_EQ(Model->GridCursor(), crDefault);
    EXPECT_EQ(Model->Columns()[0].Width, 75);
    EXPECT_EQ(Model->Columns()[0].RealWidth, 75);
    Model->GridMouseMove(ssLeft, -40, HeaderY(), true);
    // Moving from 60 to -40 would take 100 from a column 60 wide; the width stops at 3.
    EXPECT_EQ(Model->Columns()[0].Width, 3);
    Key(VK_ESCAPE);
    EXPECT_EQ(Model->Columns()[0].Width, 60);
    EXPECT_FALSE(Model->ResizeRunning());
    // Escape has ended the resize, so this late release must not change the width again.
    Model->GridMouseUp(mbLeft, 0, -40, HeaderY(), true, false);
    EXPECT_EQ(Model->Columns()[0].Width, 60);

    // A double click on the edge takes the widest text painted last plus 6.
    TDBitmap Bitmap;
    Bitmap.SetSize(400, 100, clWhite);
    Model->PaintCells(Bitmap);
    const int Widest = Bitmap.Canvas().TextWidth("a rather long text") + 6;
    EXPECT_EQ(Model->Columns()[1].MaxWidth, Widest);
    // GridDblClick takes no point, so the move before it tells which edge is meant: 120 is the end
    // of the second column of 60.
    Model->GridMouseMove(0, 120, HeaderY(), true);
    EXPECT_EQ(Model->GridCursor(), crSizeWE);
    Model->GridDblClick();
    EXPECT_EQ(Model->Columns()[1].Width, Widest);
}

TEST_F(Grid, MouseSelection) {
    Load({{"0"}, {"1"}, {"2"}, {"3"}, {"4"}}, 1);
    std::vector<std::pair<int, int>> Clicks;
    Model->OnCellClick = [&](TObject*, int C, int R, TShiftState) { Clicks.emplace_back(C, R); };
    ClickCell(1, 0);
    EXPECT_EQ(Model->ActualRow(), 1);
    ClickCell(3, 0, ssShift);
    // Shift selects from the row clicked before, rows 1 to 3. The Ctrl click then takes row 2 out
    // and leaves 1 and 3.
    EXPECT_EQ(Model->SelCount(), 3);
    ClickCell(2, 0, ssCtrl);
    EXPECT_EQ(Model->SelCount(), 2);
    EXPECT_FALSE(Model->SelectedRows()[2]);
    // The context menu acts on the selection: a right click on it keeps it.
    ClickCell(3, 0, 0, mbRight);
    EXPECT_EQ(Model->SelCount(), 2);
    // Row 2 is not part of the selection, so the right click selects it alone.
    ClickCell(2, 0, 0, mbRight);
    EXPECT_EQ(Model->SelCount(), 1);
    EXPECT_EQ(Clicks.back(), std::make_pair(0, 2));
    // Below the rows: everything is deselected.
    Model->GridMouseDown(mbLeft, 0, CellX(0), RowY(8), true, false);
    EXPECT_EQ(Model->SelCount(), 0);
    // A click beside the cells is reported with -1 for both column and row.
    EXPECT_EQ(Clicks.back(), std::make_pair(-1, -1));
}

TEST_F(Grid, KeyboardMovesTheCurrentRow) {
    TTable Rows;
    for (int I = 0; I < 40; ++I) Rows.push_back({std::to_string(I)});
    Load(Rows, 1);
    // There is no current row yet, and Down then goes to the first one.
    Key(VK_DOWN);
    EXPECT_EQ(Model->ActualRow(), 0);
    Key(VK_DOWN);
    Key(VK_DOWN, ssShift);
    Key(VK_DOWN, ssShift);
    EXPECT_EQ(Model->ActualRow(), 3);
    // The selection reaches from row 1, where Shift was first held, to row 3.
    EXPECT_EQ(Model->SelCount(), 3);
    Key(VK_DOWN, ssCtrl);
    EXPECT_EQ(Model->SelCount(), 4);
    Key(VK_UP, ssCtrl);
    EXPECT_EQ(Model->SelCount(), 3);
    // Only whole rows below the header make a page. With a row height of 18, 282 / 18 gives 15, so
    // Page Down would go from row 3 to row 18.
    const int Page = (300 - Model->RowHeight()) / Model->RowHeight();
    Key(VK_NEXT);
    EXPECT_EQ(Model->ActualRow(), 3 + Page);
    EXPECT_EQ(Model->SelCount(), 1);
    Key(VK_END);
    EXPECT_EQ(Model->ActualRow(), 39);
    Key(VK_DOWN);
    EXPECT_EQ(Model->ActualRow(), 39);
    Key(VK_HOME);
    EXPECT_EQ(Model->ActualRow(), 0);
    // Home left row 0 as the only selected row, and Ctrl+Space turns it off.
    Key(VK_SPACE, ssCtrl);
    EXPECT_EQ(Model->SelCount(), 0);
    // With Scroll Lock on the keys go to the image control's scrolling.
    SetScrollLockQuery([] { return true; });
    U2 Down = VK_DOWN;
    EXPECT_FALSE(Model->GridKeyDown(Down, 0));
    EXPECT_EQ(Model->ActualRow(), 0);
    // The query is global and would otherwise stay in force for later tests.
    SetScrollLockQuery(nullptr);
}

TEST_F(Grid, TypingSearchesTheCurrentColumn) {
    Load({{"x", "alpha"}, {"x", "Abacus"}, {"x", "beta"}, {"x", "abc"}, {"x", "Bravo"}}, 2);
    ClickCell(0, 1);
    // The search ignores case and starts after the current row, so "a" passes over alpha in row 0
    // and finds Abacus. For the same reason "ab" goes on to abc in row 3, although Abacus begins
    // with it too.
    Model->GridKeyPress("a");
    EXPECT_EQ(Model->ActualRow(), 1);
    Model->GridKeyPress("b");
    EXPECT_EQ(Model->ActualRow(), 3);
    EXPECT_EQ(Model->SearchText(), "ab");
    // The same letter again jumps to the next text that begins with it.
    Model->GridKeyPress("b");
    EXPECT_EQ(Model->ActualRow(), 4);
    Model->GridKeyPress("b");
    // The search wraps around: after Bravo in the last row it goes on from the top and finds beta
    // in row 2.
    EXPECT_EQ(Model->ActualRow(), 2);
    // No match keeps the last character only.
    Model->GridKeyPress("q");
    EXPECT_EQ(Model->ActualRow(), 2);
    EXPECT_EQ(Model->SearchText(), "q");
    Key(VK_ESCAPE);
    EXPECT_EQ(Model->SearchText(), "");
}

TEST_F(Grid, FilterThenSelectAndCopy) {
    Load({{"Praha", "CZ", "1"}, {"Brno", "CZ", "2"}, {"Wien", "AT", "3"}, {"Plzeň", "CZ", "4"}}, 3);
    TTextFilter* Opened = nullptr;
    SetFindDialogHook([&](TTextFilter& Filter) { Opened = &Filter; });
    Key('F', ssCtrl);
    // The hook goes before the assertion, because a failed ASSERT leaves the test and the hook
    // would keep a reference to a local variable.
    SetFindDialogHook(nullptr);
    ASSERT_NE(Opened, nullptr);
    Opened->SetPattern("p");
    EXPECT_EQ(Shown(), (std::vector<int>{0, 3}));
    Model->SelectRow(2);
    EXPECT_EQ(Model->SelCount(), 0) << "no row is shown at position 2";
    Model->SelectRow(1);
    EXPECT_EQ(Model->SelCount(), 1);
    ClickCell(1, 0);
    EXPECT_EQ(Model->ActualRow(), 3);
    Key('A', ssCtrl);
    // Ctrl+A also selects the rows the filter hides, four in all, though only two are shown.
    EXPECT_EQ(Model->SelCount(), 4);
    // Only the selected rows that are shown are copied.
    EXPECT_EQ(Model->SelectionText(), "Praha\tCZ\t1\r\nPlzeň\tCZ\t4\r\n");
    Opened->Clear();
    EXPECT_EQ(Model->FilteredRowCount(), 4);
    // The visible columns in display order.
    Model->MoveColumn(2, 0);
    Model->DeselectAll();
    ClickCell(1, 0);
    ClickCell(2, 0, ssCtrl);
    EXPECT_EQ(Model->SelectionText(), "2\tBrno\tCZ\r\n3\tWien\tAT\r\n");
}

// The filter's rules in their plain form: the text and the pattern normalised
// by the diacritic table and the locale's full upper case, then compared.
class TPlainFilter : public TTextFilter {
public:
    // Marks go before the upper casing. That casing follows the default locale, so one text can
    // give different results: under tr_TR "i" becomes the dotted capital. toUTF8String appends,
    // hence the clearing of Result first.
    std::string NormalizeText(std::string_view Text) const override {
        std::string Result = IgnoreDiacriticMarks() ? RemoveDiacriticMarks(Text) : std::string(Text);
        if (!IgnoreCaseSensitive()) return Result;
        icu::UnicodeString U = icu::UnicodeString::fromUTF8(Result);
        U.toUpper(icu::Locale::getDefault());
        Result.clear();
        U.toUTF8String(Result);
        return Result;
    }

    // Outside intelligent mode the text must begin with the pattern, and an empty pattern accepts
    // nothing. In intelligent mode an empty pattern accepts everything and a single character must
    // be the text's first. A longer one may stand anywhere in the text or else match it word by
    // word.
    bool PlainAccept(const std::string& Text) const {
        const std::string T = NormalizeText(Text), P = NormalizeText(Pattern());
        if (!IntelligentMode()) return !P.empty() && T.rfind(P, 0) == 0;
        if (P.empty()) return true;
        auto First = [](const std::string& S) {
            int32_t I = 0;
            UChar32 C;
            if (!S.empty()) U8_NEXT(S.data(), I, static_cast<int32_t>(S.size()), C);
            return S.substr(0, static_cast<std::size_t>(I));
        };
        if (First(P) == P) return First(T) == P;
        if (T.find(P) != std::string::npos) return true;
        // Empty words are kept, since the comparison goes by place: two spaces in a row put an
        // empty word between their neighbours, and an empty text is one empty word.
        auto Words = [](const std::string& S) {
            std::vector<std::string> Result(1);
            for (char C : S)
                if (C == ' ')
                    Result.emplace_back();
                else
                    Result.back() += C;
            return Result;
        };
        const auto PatternWords = Words(P), TextWords = Words(T);
        // With case ignored, "jo sm" accepts "John Smith" but not "Smith John". A word the text
        // lacks counts as empty and satisfies only an empty pattern word, so "ab " still accepts
        // "ab".
        for (std::size_t W = 0; W < PatternWords.size(); ++W)
            if (!(W < TextWords.size() ? TextWords[W] : std::string()).starts_with(PatternWords[W])) return false;
        return true;
    }
};

// On random texts with letters that carry marks, dotted and dotless i and
// other scripts, in locales that capitalise "i" differently, the grid shows the
// rows the plain rules accept and sorts them as key-by-key stable sorts do,
// texts that collate equal keeping their order.
TEST_F(Grid, FilterAndSortGiveThePlainRowsOnRandomTexts) {
    // The ASCII pieces first; "e" with a combining acute collates equal to the
    // precomposed letter.
    const char* const Pieces[] = {"a",       "b",      "k",      "i",      "I",      " ",      "1",
                                  "x",       "\u0131", "\u0130", "\u010D", "\u010C", "\u017E", "\u00E9",
                                  "e\u0301", "É",      "ñ",      "\u00DF", "д",      "Д",      "日"};
    constexpr unsigned AsciiPieces = 8, AllPieces = std::size(Pieces);
    // The standard fixes the sequence of mt19937 for a given seed, and plain remainders keep it
    // so, while the library's distributions may differ between implementations. A failure can
    // therefore be repeated.
    std::mt19937 Random(7);
    // Gives 0 to MaxPieces pieces from the first Kinds entries, so empty texts occur too, and
    // AsciiPieces keeps a text to pure ASCII.
    auto Text = [&](int MaxPieces, unsigned Kinds) {
        std::string Result;
        for (int N = static_cast<int>(Random() % static_cast<unsigned>(MaxPieces + 1)); N > 0; --N)
            Result += Pieces[Random() % Kinds];
        return Result;
    };
    constexpr int Rows = 240, Columns = 3;
    TTable Cells(Rows);
    // The sort columns' short texts repeat, and some collate equal; some texts
    // of the first column are longer than the matcher's buffer on the stack.
    for (std::size_t R = 0; R < Cells.size(); ++R) {
        Cells[R].push_back(R % 8 == 0 ? Text(120, AsciiPieces) : R % 8 == 4 ? Text(48, AllPieces) : Text(6, AllPieces));
        for (int C = 1; C < Columns; ++C) Cells[R].push_back(Text(2, AllPieces));
    }
    Load(Cells, Columns);
    ClickHeader(1);
    ClickHeader(2, ssCtrl);
    ClickHeader(2, ssCtrl);
    ASSERT_EQ(Model->SortByOrders(), (TArrayOfBG{false, true}));

    // The default locale belongs to the whole process, so it is kept here and put back after the
    // loop.
    const icu::Locale Before = icu::Locale::getDefault();
    TPlainFilter Plain;
    for (const char* Name : {"en_US", "tr_TR", "lt_LT", "az_AZ", "de_DE"}) {
        UErrorCode Status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(Name), Status);
        ASSERT_TRUE(U_SUCCESS(Status));
        for (int Round = 0; Round < 48; ++Round) {
            // Half the patterns are parts of a cell, which many rows then pass.
            std::string Pattern = Text(3, AllPieces);
            if (Round % 2 == 0) {
                const std::string& Cell = Table[Random() % Rows][Random() % Columns];
                // A cut must not split a character: From moves back and To moves forward over the
                // continuation bytes of UTF-8. In "É", bytes C3 89, a From of 1 goes back to 0.
                std::size_t From = Random() % (Cell.size() + 1);
                while (From > 0 && (static_cast<unsigned char>(Cell[From]) & 0xC0) == 0x80) --From;
                std::size_t To = From + Random() % (Cell.size() - From + 1);
                while (To < Cell.size() && (static_cast<unsigned char>(Cell[To]) & 0xC0) == 0x80) ++To;
                Pattern = Cell.substr(From, To - From);
            }
            TTextFilter& Filter = Model->TextFilter();
            for (TTextFilter* F : {&Filter, static_cast<TTextFilter*>(&Plain)}) {
                F->SetPattern(Pattern);
                // The two low bits of Round run through the four combinations of case and marks.
                // Intelligent mode is off in six of the 48 rounds, and all six take their pattern
                // from a cell.
                F->SetIgnoreCaseSensitive(Round & 1);
                F->SetIgnoreDiacriticMarks(Round & 2);
                F->SetIntelligentMode(Round % 8 != 6);
            }
            Model->ApplyFilterAndSort();
            std::vector<int> Expected;
            // Rows are collected in data order, the order the sorts below start from. IsEmpty is
            // asked first because an empty filter shows every row, while PlainAccept rejects an
            // empty pattern outside intelligent mode.
            for (int R = 0; R < Rows; ++R)
                if (Filter.IsEmpty() || std::any_of(Table[R].begin(), Table[R].end(),
                                                    [&](const std::string& T) { return Plain.PlainAccept(T); }))
                    Expected.push_back(R);
            auto SortBy = [&](int Column) {
                std::stable_sort(Expected.begin(), Expected.end(), [&](int A, int B) {
                    return CompareStringsByLocale(Table[A][Column], Table[B][Column]) < 0;
                });
            };
            // The less important key goes first. Reversing the whole list makes it descending and
            // turns ties around as the grid does; the stable sort by column 1 then keeps that
            // order among its equals.
            SortBy(2);
            std::reverse(Expected.begin(), Expected.end());
            SortBy(1);
            ASSERT_EQ(Shown(), Expected) << Name << " pattern \"" << Pattern << "\" round " << Round;
            for (const auto& Row : Table)
                for (const std::string& T : Row)
                    ASSERT_EQ(Filter.Accept(T), Plain.PlainAccept(T)) << Name << " \"" << Pattern << "\" on " << T;
        }
    }
    UErrorCode Status = U_ZERO_ERROR;
    icu::Locale::setDefault(Before, Status);
}

TEST_F(Grid, EmptyColumnsHideUntilOneCellHasText) {
    Load({{"a", ""}, {"b", ""}}, 2);
    EXPECT_FALSE(Model->Columns()[1].Visible);
    // The right edge is inclusive: one column of 60 ends at 59, two end at 119.
    EXPECT_EQ(Model->ContentArea().Right, 59);
    ClickCell(0, 0, ssCtrl);
    ClickCell(1, 0, ssCtrl);
    EXPECT_EQ(Model->SelectionText(), "a\r\nb\r\n");
    Table[1][1] = "x";
    Model->DataChanged();
    EXPECT_TRUE(Model->Columns()[1].Visible);
    EXPECT_EQ(Model->ContentArea().Right, 119);
}

TEST_F(Grid, EventExceptionsGiveEmptyTexts) {
    Load({{"b"}, {"a"}}, 1);
    Model->OnGetData = [](TObject*, std::string&, int, int, const TRect&) { throw std::runtime_error("broken"); };
    EXPECT_NO_THROW(Model->SetSortBy(0));
    Model->SelectAll();
    // Each of the two selected rows has one empty text, so only the two line ends remain.
    EXPECT_EQ(Model->SelectionText(), "\r\n\r\n");
}

TEST_F(Grid, LayoutRoundTripAndRepair) {
    Load({{"a", "b", "c"}}, 3);
    Model->SetColumnWidth(1, 90);
    Model->MoveColumn(0, 2);
    // display positions now 0..89, 90..149, 150..209
    ClickHeader(0);
    ClickHeader(0);
    // The widths are no longer all 60, so the point is given directly: 180 lies in the last
    // header, which shows data column 0. The keys are now column 1 descending, then column 0
    // ascending.
    Model->GridMouseDown(mbLeft, ssCtrl, 180, HeaderY(), true, false);
    Model->GridMouseUp(mbLeft, ssCtrl, 180, HeaderY(), true, false);
    TTempFolder Folder;
    TDIniFile Ini(Folder / "View.ini");
    Ini.WriteString("Form.View", "Stale", "1");
    Model->Serialize(Ini, "Form.View", true);
    EXPECT_FALSE(Ini.ValueExists("Form.View", "Stale"));
    // The first key is stored without a number, so SortBy1 is the second key, column 0.
    EXPECT_EQ(Ini.ReadString("Form.View", "SortBy1", ""), "0");
    EXPECT_EQ(Ini.ReadString("Form.View", "Order0", ""), "1");

    TGridModel Loaded;
    Loaded.SetColumnCount(3);
    Loaded.Serialize(Ini, "Form.View", false);
    EXPECT_EQ(Loaded.ColumnOrder(), Model->ColumnOrder());
    EXPECT_EQ(Loaded.SortByIndexes(), Model->SortByIndexes());
    EXPECT_EQ(Loaded.SortByOrders(), Model->SortByOrders());
    EXPECT_EQ(Loaded.Columns()[1].Width, 90);
    EXPECT_EQ(Loaded.Columns()[1].RealWidth, 90);

    // Repeated and out-of-range orders are repaired, keys naming no column dropped.
    TDIniFile Bad(Folder / "Bad.ini");
    Bad.WriteString("V", "Order0", "1");
    Bad.WriteString("V", "Order1", "1");
    Bad.WriteString("V", "Order2", "-7");
    Bad.WriteString("V", "SortByCount", "2");
    Bad.WriteString("V", "SortBy", "9");
    Bad.WriteString("V", "SortBy1", "2");
    Bad.WriteString("V", "Width0", "-5");
    TGridModel Repaired;
    Repaired.SetColumnCount(3);
    Repaired.Serialize(Bad, "V", false);
    // The first 1 is kept, the repeated 1 and the -7 are dropped, and the missing columns 0 and 2
    // follow in ascending order.
    EXPECT_EQ(Repaired.ColumnOrder(), (TArrayOfSG{1, 0, 2}));
    // No column has index 9, so that key goes and the second one moves up to first place.
    EXPECT_EQ(Repaired.SortByIndexes(), (TArrayOfSG{2}));
    EXPECT_EQ(Repaired.Columns()[0].Width, 0);

    // A fresh file sorts by the first column.
    TDIniFile Fresh(Folder / "Fresh.ini");
    TGridModel Default;
    Default.SetColumnCount(2);
    Default.Serialize(Fresh, "V", false);
    EXPECT_EQ(Default.SortByIndexes(), (TArrayOfSG{0}));
}

// Painting: pixels of a 300 x 120 buffer.
class GridPaint : public Grid {
protected:
    void SetUp() override {
        Grid::SetUp();
        Load({{"even", "short"}, {"odd", "a text far too wide for its column"}, {"sel", "x"}, {"four", "y"}}, 2);
        Model->SetViewport({.Width = 300, .Height = 120, .NowMaxHeight = 120});
        Model->UpdateColumnWidths();
        Bitmap.SetSize(300, 120, clBlack);
    }
    // The mask leaves out the top byte, so only the three colour bytes are compared.
    U4 At(int X, int Y) const { return Bitmap.GetPixelAddr(X, Y)->C & 0xFFFFFF; }
    // The pixel value of a colour: blue in the lowest byte.
    static U4 Rgb(TColor C) { return static_cast<U4>(SwapRedBlue(ColorToRGB(C))) & 0xFFFFFF; }
    // The colour of an odd row.
    static U4 Odd(TColor C) { return static_cast<U4>(SwapRedBlue(ScaleColor(ColorToRGB(C), 63109))) & 0xFFFFFF; }
    // A pixel of a row's background, away from text and lines.
    int RowTop(int Position) const { return (Position + 1) * Model->RowHeight(); }

    TDBitmap Bitmap;
};

TEST_F(GridPaint, RowsHeaderAndFrames) {
    // The click comes before the sorting and selects data row 2. The selection stays with the data
    // row, which the sort then moves to position 1.
    ClickCell(2, 0);
    ClickHeader(1);
    ClickHeader(1);
    // rows by data order: sorted descending by column 1: "y", "x", "short", "a text..."
    ASSERT_EQ(Shown(), (std::vector<int>{3, 2, 0, 1}));
    Model->SetViewport({.Width = 300, .Height = 120, .NowMaxHeight = 120, .Focused = false});
    Model->PaintCells(Bitmap);
    const int RH = Model->RowHeight();
    // even and odd rows, the selected one without focus
    EXPECT_EQ(At(58, RowTop(0) + 1), Rgb(clWindow));
    EXPECT_EQ(At(58, RowTop(1) + 1), Odd(clBtnFace));
    EXPECT_EQ(At(58, RowTop(2) + 1), Rgb(clWindow));
    EXPECT_EQ(At(58, RowTop(3) + 1), Odd(clWindow));
    // grid lines at the bottom of a row and the right of a column
    EXPECT_EQ(At(30, RowTop(0) + RH - 1), Rgb(clBtnFace));
    EXPECT_EQ(At(59, RowTop(0) + 3), Rgb(clBtnFace));
    // headers: the first raised (a sortable column without key), the second sunken (the key)
    EXPECT_EQ(At(0, 0), Rgb(clBtnHighlight));
    EXPECT_EQ(At(59, RH - 1), Rgb(clBtnShadow));
    EXPECT_EQ(At(60, 0), Rgb(cl3DDkShadow));
    EXPECT_EQ(At(119, RH - 1), Rgb(cl3DLight));
    // rows end with the application's workspace, and so do the columns
    EXPECT_EQ(At(30, RowTop(4) + 2), Rgb(clAppWorkSpace));
    EXPECT_EQ(At(200, 50), Rgb(clAppWorkSpace));
    EXPECT_EQ(At(299, 119), Rgb(clAppWorkSpace));

    Model->SetViewport({.Width = 300, .Height = 120, .NowMaxHeight = 120, .Focused = true});
    Model->PaintCells(Bitmap);
    EXPECT_EQ(At(40, RowTop(1) + 2), Odd(clHighlight));
    // the current row's frame and the focus frame blend their colours in
    EXPECT_NE(At(30, RowTop(1)), Odd(clHighlight));
    // At 150 there is only workspace, since the columns end at 119, so a changed pixel there comes
    // from the focus frame, which is two pixels thick.
    EXPECT_NE(At(150, 0), Rgb(clAppWorkSpace));
    EXPECT_NE(At(150, 1), Rgb(clAppWorkSpace));
    EXPECT_EQ(At(150, 2), Rgb(clAppWorkSpace));
}

TEST_F(GridPaint, TextsColoursAndCutHint) {
    Model->PaintCells(Bitmap);
    const int RH = Model->RowHeight();
    // Some text pixel of row 0 is dark, none of an empty row area.
    auto HasInk = [&](int X1, int X2, int Y1, int Y2, U4 Background) {
        for (int Y = Y1; Y <= Y2; ++Y)
            for (int X = X1; X <= X2; ++X)
                if (At(X, Y) != Background) return true;
        return false;
    };
    // The rectangle keeps off the grid lines at the right and the bottom, which would count as
    // ink.
    EXPECT_TRUE(HasInk(3, 56, RowTop(0) + 1, RowTop(0) + RH - 3, Rgb(clWindow)));
    EXPECT_FALSE(Model->CellHintShown());
    // The mouse on the cut cell: its full text becomes the hint.
    Model->GridMouseMove(0, 90, RowY(1), true);
    Model->PaintCells(Bitmap);
    EXPECT_TRUE(Model->CellHintShown());
    EXPECT_EQ(Model->CellHint(), "a text far too wide for its column");
    Model->GridMouseMove(0, 90, RowY(0), true);
    Model->PaintCells(Bitmap);
    EXPECT_FALSE(Model->CellHintShown());
    // An owner-drawn column gets no text from the grid.
    Model->SetColumn(0, "Own", 60, taLeftJustify, true, true);
    // The buffer is cleared so that text from the paint before cannot be taken for new text. The
    // grid must still fill the cell's background, or the black would count as ink.
    Bitmap.SetSize(300, 120, clBlack);
    Model->PaintCells(Bitmap);
    EXPECT_FALSE(HasInk(1, 57, RowTop(0) + 1, RowTop(0) + RH - 3, Rgb(clWindow)));
}

TEST_F(GridPaint, ScrolledRowsStartUnderTheHeader) {
    TTable Rows;
    for (int I = 0; I < 30; ++I) Rows.push_back({std::to_string(I), ""});
    Table = Rows;
    Model->SetRowCount(30);
    const int RH = Model->RowHeight();
    // One whole row and a third: row 0 is out of sight and row 1 partly behind the header. With a
    // row height of 18 the offset is 24, and the first cell's Top is 18 - 6 + 1 = 13, above the
    // header's end.
    const int Ofs = RH + RH / 3;
    Model->SetViewport({.Width = 300, .Height = 120, .NowMaxHeight = 120, .OfsY = Ofs});
    int FirstRow = -1;
    Model->OnGetData = [&](TObject*, std::string& Data, int, int Row, const TRect& R) {
        if (FirstRow < 0) {
            FirstRow = Row;
            EXPECT_EQ(R.Top, RH - Ofs % RH + 1);
        }
        Data = std::to_string(Row);
    };
    Model->PaintCells(Bitmap);
    EXPECT_EQ(FirstRow, 1);
    // Position 1 is odd: darker, just under the header.
    EXPECT_EQ(At(30, RH + 1), Odd(clWindow));
}

} // namespace

namespace {

// The grid in a shown window.
class ViewWindow : public FourRowViewTest {
protected:
    void SetUp() override {
        FourRowViewTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so the failure has to be
        // asked for here before View is used.
        if (HasFatalFailure()) return;
        PaintNow();
    }
    // Lets the loop run until the view has painted what changed.
    void PaintNow() {
        // The count is taken first, so only a paint after this point ends the wait. Call this
        // after a change that makes the view repaint; otherwise the loop runs for the full five
        // seconds.
        const int Before = View->PaintCount();
        const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while ((View->PaintCount() == Before || View->NeedFill()) && std::chrono::steady_clock::now() < End) {
            Application().ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(View->NeedFill()) << "the view did not paint";
    }
    U4 At(int X, int Y) const { return View->Bitmap().GetPixelAddr(X, Y)->C & 0xFFFFFF; }
    static U4 Rgb(TColor C) { return static_cast<U4>(SwapRedBlue(ColorToRGB(C))) & 0xFFFFFF; }
    int RowY(int Position) const { return (Position + 1) * View->RowHeight() + View->RowHeight() / 2; }
};

TEST_F(ViewWindow, PaintsAndAnswersMouseAndKeys) {
    const int RH = View->RowHeight();
    EXPECT_EQ(View->Bitmap().Width(), 320);
    EXPECT_EQ(At(0, 0), Rgb(clBtnHighlight));
    EXPECT_EQ(At(105, RH + 2), Rgb(clWindow));
    EXPECT_EQ(At(300, 100), Rgb(clAppWorkSpace));
    // The not sortable column has a sunken-looking frame of its own.
    EXPECT_EQ(At(190, 0), Rgb(clBtnShadow));
    // The columns are 110, 80 and 70 wide and end at 259; the height is the header and four rows.
    EXPECT_EQ(View->UserArea(), Rect(0, 0, 259, 5 * RH));

    View->DoMouseDown(mbLeft, 0, 150, RH / 2);
    View->DoMouseUp(mbLeft, 0, 150, RH / 2);
    EXPECT_EQ(View->SortByIndexes(), (TArrayOfSG{1}));
    const TArrayOfSG& Order = View->RowOrder();
    EXPECT_EQ((std::vector<int>(Order.begin(), Order.begin() + 4)), (std::vector<int>{3, 0, 1, 2}));
    PaintNow();
    EXPECT_EQ(At(110, 5), Rgb(cl3DDkShadow));

    View->DoMouseDown(mbLeft, 0, 50, RowY(1));
    View->DoMouseUp(mbLeft, 0, 50, RowY(1));
    // After sorting, position 1 holds data row 0, and Shift+Down goes on to position 2, data row
    // 1. The selected rows are copied in that display order.
    EXPECT_EQ(View->ActualRow(), 0);
    EXPECT_TRUE(View->IsFocused());
    EXPECT_TRUE(View->DoKeyDown(VK_DOWN, ssShift));
    EXPECT_EQ(View->ActualRow(), 1);
    EXPECT_EQ(View->SelCount(), 2);
    PaintNow();
    EXPECT_EQ(At(105, RH * 2 + 2), static_cast<U4>(SwapRedBlue(ScaleColor(ColorToRGB(clHighlight), 63109))));
    EXPECT_EQ(At(0, 100), At(1, 100));
    EXPECT_EQ(At(0, 100) != Rgb(clAppWorkSpace), true);

    View->DoKeyDown('C', ssCtrl);
    EXPECT_EQ(ClipboardText(), "Renovo\t1.10\tAuto\r\nBMI\t1.2\tManual\r\n");

    TTempFolder Folder;
    TDIniFile Ini(Folder / "Grid.ini");
    View->Serialize(Ini, true);
    EXPECT_EQ(Ini.ReadString("Main.Apps", "SortBy", ""), "1");
    EXPECT_EQ(Ini.ReadString("Main.Apps", "Zoom", "").substr(0, 1), "1");
    EXPECT_TRUE(Errors.empty());
}

TEST_F(ViewWindow, ScrollsByRowsFollowsTheCurrentRowAndZooms) {
    Rows.clear();
    for (int I = 0; I < 60; ++I) Rows.push_back({"App " + std::to_string(I), "1." + std::to_string(I), "Auto"});
    View->DataChanged();
    PaintNow();
    const int RH = View->RowHeight();
    ASSERT_GT(View->NowMaxHeight(), 0);
    View->LineDownUp(2);
    EXPECT_EQ(View->Viewport().OfsY, 2 * RH);
    View->PageDownUp(1);
    // A page is as many whole rows as fit below the header, and dividing before multiplying drops
    // the cut one. With a visible height of 200 and rows of 18, 182 / 18 gives 10 rows, 180
    // pixels.
    EXPECT_EQ(View->Viewport().OfsY, 2 * RH + (View->NowMaxHeight() - RH) / RH * RH);
    View->DoMouseDown(mbLeft, 0, 50, RH + 2);
    View->DoMouseUp(mbLeft, 0, 50, RH + 2);
    EXPECT_TRUE(View->DoKeyDown(VK_END, 0));
    EXPECT_EQ(View->ActualRow(), 59);
    PaintNow();
    // The last row is in view: its bottom at the bottom of the visible part.
    EXPECT_EQ(View->Viewport().OfsY, 61 * RH - View->NowMaxHeight());
    EXPECT_TRUE(View->DoKeyDown(VK_HOME, 0));
    PaintNow();
    EXPECT_EQ(View->Viewport().OfsY, 0);
    // Scroll Lock: Down scrolls one row, the current row stays.
    SetScrollLockQuery([] { return true; });
    View->DoKeyDown(VK_DOWN, 0);
    SetScrollLockQuery(nullptr);
    EXPECT_EQ(View->Viewport().OfsY, RH);
    EXPECT_EQ(View->ActualRow(), 0);
    // Typing searches the column clicked last, from the row after the current one.
    View->DoMouseDown(mbLeft, 0, 50, RH + 2);
    View->DoMouseUp(mbLeft, 0, 50, RH + 2);
    // The view is still scrolled by one row, so the point just under the header belongs to row 1.
    ASSERT_EQ(View->ActualRow(), 1);
    View->DoKeyPress("a");
    EXPECT_EQ(View->ActualRow(), 2);
    View->DoKeyPress("p");
    EXPECT_EQ(View->ActualRow(), 3);
    View->DoKeyPress("x");
    EXPECT_EQ(View->ActualRow(), 3);
    EXPECT_EQ(View->SearchText(), "x");

    // Zoom 2: columns and rows twice as large, the scroll range the content's.
    View->SetZoom(2);
    EXPECT_EQ(View->Columns()[0].RealWidth, 220);
    // Five pixels of the row height do not grow with the zoom, and the tolerance of 2 leaves room
    // for rounding.
    EXPECT_NEAR(View->RowHeight(), 2 * (RH - 5) + 5, 2);
    PaintNow();
    // The user area is measured without the zoom: 520 / 2 - 1 = 259, the same as at zoom 1.
    EXPECT_EQ(View->UserArea().Right, (220 + 160 + 140) / 2 - 1);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(ViewWindow, DoubleClickOnAColumnEdgeFitsTheWidthAndSortsNothing) {
    View->SetSortBy(0);
    PaintNow();
    const int RH = View->RowHeight();
    // MaxWidth is measured by painting, which is why PaintNow comes before it is read.
    const int Edge = 110, Widest = View->Columns()[0].MaxWidth;
    // The fitted column ends left of the press, over the sortable "Version".
    ASSERT_LT(Widest, Edge - 10);
    SimulateMouseDown(*View, mbLeft, Edge, RH / 2);
    SimulateMouseUp(*View, mbLeft, Edge, RH / 2);
    // A double click arrives as press, release, press marked as double, release. By the last
    // release the first column has been fitted and the pointer is over the next header, which must
    // not take it for a click.
    SimulateMouseDown(*View, mbLeft, Edge, RH / 2, 0, true);
    SimulateMouseUp(*View, mbLeft, Edge, RH / 2);
    EXPECT_EQ(View->Columns()[0].Width, Widest);
    EXPECT_EQ(View->SortByIndexes(), (TArrayOfSG{0}));
    EXPECT_EQ(View->SortByOrders(), (TArrayOfBG{false}));
    EXPECT_EQ(View->ColumnOrder(), (TArrayOfSG{0, 1, 2}));
    // A double click on a header itself stays a header click.
    SimulateMouseDown(*View, mbLeft, 150, RH / 2);
    SimulateMouseUp(*View, mbLeft, 150, RH / 2);
    SimulateMouseDown(*View, mbLeft, 150, RH / 2, 0, true);
    SimulateMouseUp(*View, mbLeft, 150, RH / 2);
    EXPECT_EQ(View->SortByIndexes(), (TArrayOfSG{1}));
    EXPECT_TRUE(Errors.empty());
}

TEST_F(ViewWindow, CutHeaderUnderTheRestingPointerShowsItsCaptionAsTooltip) {
    const std::string Caption = "Version Of The Installed Program File";
    View->SetColumn(1, Caption, 80, taRightJustify, true, false);
    View->DataChanged();
    PaintNow();
    ASSERT_EQ(ShownTooltipText(), "");
    SimulateMouseMove(*View, 150, View->RowHeight() / 2);
    // The hint comes with the paint that follows the move, the pointer already inside.
    const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The condition also turns false when the time is up, so the loop ends and the expectations
    // below report the failure instead of the test hanging.
    auto NotShown = [&] { return ShownTooltipText() != Caption && std::chrono::steady_clock::now() < End; };
    while (NotShown()) Application().HandleMessage(NotShown);
    EXPECT_EQ(View->Hint(), Caption);
    EXPECT_EQ(ShownTooltipText(), Caption);
    // Moving on to a header that is not cut takes the tooltip away.
    SimulateMouseMove(*View, 50, View->RowHeight() / 2);
    const auto Gone = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto Shown = [&] { return ShownTooltipText() != "" && std::chrono::steady_clock::now() < Gone; };
    while (Shown()) Application().HandleMessage(Shown);
    EXPECT_EQ(ShownTooltipText(), "");
    EXPECT_TRUE(Errors.empty());
}

TEST_F(ViewWindow, WheelAndPopupZoomsTakeTheFontAndRowsAlong) {
    View->CreateZoom(nullptr);
    const int RH = View->RowHeight();
    const S4 FontHeight = View->Bitmap().Canvas().Font.Height();
    struct Case {
        const char* Name;
        std::function<void()> Zoom;
    };
    // Four wheel notches, one Zoom In and the 200% command all lead from zoom 1 to zoom 2, so one
    // set of expectations serves all three.
    const Case Cases[] = {
        {"Ctrl+wheel",
         [this] {
             for (int Notch = 0; Notch < 4; ++Notch) SimulateMouseWheel(*View, 1, 50, 60, ssCtrl);
         }},
        {"Zoom In", [this] { View->ZoomCommand(0); }},
        {"200%", [this] { View->ZoomCommand(4); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Each case starts from zoom 1, and the exact comparison of the row height shows that
        // zooming back leaves no rounding behind.
        View->SetZoom(1);
        ASSERT_EQ(View->RowHeight(), RH);
        C.Zoom();
        // At once, before any paint re-applies the zoom.
        EXPECT_NEAR(View->Zoom(), 2, 1e-9);
        EXPECT_EQ(View->Bitmap().Canvas().Font.Height(), 2 * FontHeight);
        EXPECT_NEAR(View->RowHeight(), 2 * (RH - 5) + 5, 2);
        EXPECT_EQ(View->Columns()[0].RealWidth, 220);
        EXPECT_EQ(View->UserArea().Right, (220 + 160 + 140) / 2 - 1);
    }
    EXPECT_TRUE(Errors.empty());
}

} // namespace
