#pragma once

// TfMemStatus: the program's heap counters once a second in three columns
// (now, one second ago, two seconds ago); a value that differs from the newer
// one to its left is highlighted.

#include "base/uTypes.h"
#include "controls/uDForm.h"

#include <array>
#include <functional>

class TDLabel;
class TDButton;
class TDTimer;
class TPanel;

constexpr int MemStatusRows = 12;
constexpr int MemStatusColumns = 3;
using TMemCounters = std::array<S8, MemStatusRows>;

// The twelve counters now: allocated blocks and bytes, then the heap's total
// address space, uncommitted, committed, allocated, free, free in small and in
// big blocks, unused, overhead and error code. Counters the C library's heap
// does not keep are 0.
TMemCounters ReadMemCounters();
// The source the window reads; tests replace it.
std::function<TMemCounters()>& MemStatusSource();

class TfMemStatus : public TDForm {
public:
    explicit TfMemStatus(TComponent* owner);
    ~TfMemStatus() override;

    TDLabel* LabelAllocMemCount = nullptr;
    TDLabel* LabelAllocMemSize = nullptr;
    TDLabel* LabelTotalAddrSpace = nullptr;
    TDLabel* LabelTotalUncommited = nullptr;
    TDLabel* LabelTotalCommited = nullptr;
    TDLabel* LabelTotalAllocated = nullptr;
    TDLabel* LabelTotalFree = nullptr;
    TDLabel* LabelFreeSmall = nullptr;
    TDLabel* LabelFreeBig = nullptr;
    TDLabel* LabelUnused = nullptr;
    TDLabel* LabelOverhead = nullptr;
    TDLabel* LabelHeapErrorCode = nullptr;
    TPanel* Bevel1 = nullptr;
    TPanel* Bevel2 = nullptr;
    TDButton* ButtonStart = nullptr;
    TDButton* ButtonOk = nullptr;
    TDTimer* Timer1 = nullptr;

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormHide(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void ButtonStartClick(TObject* Sender);
    void ButtonOkClick(TObject* Sender);

    // [column][row]; column 0 is the newest.
    TDLabel* ValueLabel(int Column, int Row) const { return LabelX[Column][Row]; }
    S8 Value(int Column, int Row) const { return LabelV[Column][Row]; }

private:
    std::array<std::array<TDLabel*, MemStatusRows>, MemStatusColumns> LabelX{};
    // 64 bits, so that heaps beyond 2 GiB show right.
    std::array<std::array<S8, MemStatusRows>, MemStatusColumns> LabelV{};
};

// Shows the window, made on first use and owned by Owner (the About window)
// when given; it is freed with its owner.
void ShowMemStatus(TForm* Owner);
// The window, nullptr while there is none.
TfMemStatus* MemStatusWindow();
// Lets the About window's "Memory Status" button open this window.
void InstallMemStatus();
