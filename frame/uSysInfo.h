#pragma once

// Facts about the machine in one global record: the system's name and
// version, the processor's identification from CPUID, its clock measured
// against the library's time counter with a memory-write index from the same
// run, the processor usage and the memory status. The About window refreshes
// the record and shows it in the "System Info" window.

#include "base/uTypes.h"
#include "controls/uDButton.h"
#include "controls/uDEdit.h"
#include "controls/uDForm.h"
#include "platform/ui/StdControls.h"

#include <functional>
#include <string>

// Platform identifiers of the version record. The first four are the ones of
// the Windows systems; a Linux kernel has its own.
inline constexpr U4 VerPlatformWin32s = 0;
inline constexpr U4 VerPlatformWin32Windows = 1;
inline constexpr U4 VerPlatformWin32NT = 2;
inline constexpr U4 VerPlatformWin32CE = 3;
inline constexpr U4 VerPlatformLinux = 0x100;

struct TOSVersionInfo {
    U4 MajorVersion = 0;
    U4 MinorVersion = 0;
    U4 BuildNumber = 0;
    U4 PlatformId = 0;
    // At most 128 characters: the service pack, or the kernel's version text.
    std::string CSDVersion;
    // The kernel's name ("Linux") for VerPlatformLinux.
    std::string SystemName;
};

// Bytes. The page file is the system's commit limit and the memory committed
// against it ("Commit Charge").
struct TMemoryStatus {
    U4 MemoryLoad = 0; // percent of physical memory in use
    U8 TotalPhys = 0;
    U8 AvailPhys = 0;
    U8 TotalPageFile = 0;
    U8 AvailPageFile = 0;
};

struct TSysInfo {
    U4 CPU = 0;  // CPUID leaf 1 EAX: stepping bits 0-3, model 4-7, family 8-11
    U4 CPU2 = 0; // CPUID leaf 1 EBX
    std::string CPUStr = std::string(12, ' ');
    S4 LogicalProcessorCount = 1;
    S8 CPUFrequency = 0; // Hz, 0 when not measured
    S8 CPUPower = 0;     // memory-write index, 0 when not measured
    U4 PerformanceFrequency = 0;
    S4 CPUUsage = 0; // hundredths of a percent, 0..10000
    TMemoryStatus MS;
    TOSVersionInfo OS;
};

// The record, filled by InitSysInfo on first use.
TSysInfo& SysInfo();
void InitSysInfo();
void RefreshSysInfo(TSysInfo& Info);

// False on systems that are too old for shaped windows (below 4.10 on the
// Windows line); always true on Linux.
bool Windows98OrLater();

bool CPUIDAvailable();
void ReadCPUID(TSysInfo& Info);
// "Windows 7 (Build 6.1.7601 Service Pack 1)", "Linux (Build 6.1.0 #1 SMP ...)".
std::string OSName(const TOSVersionInfo& OS);
// The version record of the running kernel.
TOSVersionInfo ReadOSVersion();

// The processor usage in hundredths of a percent; within MinInterval (time
// counter ticks) of the last sample the last value is returned.
S4 GetCPUUsage(S8 MinInterval);
// The idle time of the processors in 100-ns units, averaged over them.
U8 ReadProcessorTime();

// The sampling of GetCPUUsage on given figures. Now: time counter ticks;
// ReadValue: idle time in 100-ns units, read only when a new sample is due.
class TCPUUsageMeter {
public:
    S4 Sample(S8 Now, S8 Frequency, S8 MinInterval, const std::function<U8()>& ReadValue);

private:
    S8 FLastTime = 0;
    U8 FLastValue = 0;
    S4 FLastUsage = 0;
};

// Measures the clock and the memory-write index into Info; stops for good
// after a failed run. The table's size comes from the window's size choice.
void MeasureCPUFrequency(TSysInfo& Info);
// The figures of one run: Cycles of the time-stamp counter over Ticks of a
// counter of Frequency; both 0 when Ticks is not positive.
void FrequencyFromSample(S8 Cycles, S8 Ticks, S8 Frequency, S8& CPUFrequency, S8& CPUPower);
// Entries of the measurement's table: 2^Item (Item of the size list), 16384
// when no item is chosen (Item < 0).
U4 MeasureTableEntries(int Item);
// The size list of the window: byte sizes 4, 8, ... below half of the
// available physical memory, at most 2^29 bytes.
TArrayOfString MeasureTableSizes(U8 AvailablePhysical);

// Family, model and stepping as shown. Processors that use the extended
// fields (bits 16-27) count them in, as their makers define.
U4 ProcessorFamily(U4 Signature);
U4 ProcessorModel(U4 Signature);
// The name by vendor string and family and model of the classic table.
std::string ProcessorTableName(const std::string& Vendor, U4 Family, U4 Model);
// The processor line of the window: the name (the processor's own name for one
// newer than the table, when it has one), then Family, Model, Stepping and
// Cores, separated by the regional list separator.
std::string ProcessorText(const TSysInfo& Info, const std::string& Brand);
// "12.34%".
std::string CPUUsageText(S4 Usage);
std::string HertzText(S8 Value);

// The "System Info" window: read-only fields of the record.
class TfSysInfo : public TDForm {
public:
    explicit TfSysInfo(TComponent* owner);
    ~TfSysInfo() override;

    TLabel* LabelTOperatingSystem;
    TLabel* DLabel3;
    TLabel* DLabelCPUUsage;
    TLabel* DLabelCPUFrequency;
    TLabel* LabelAMDDuronCmp;
    TLabel* LabelMBoardCounter;
    TLabel* LabelTPhysicalMemory;
    TLabel* LabelTPageFile;
    TLabel* LabelUsed;
    TLabel* LabelFree;
    TLabel* LabelTotal;
    TDEdit* EditOS;
    TDEdit* EditCPU;
    TDEdit* EditCPUUsage;
    TDEdit* EditCPUFrequency;
    TDEdit* EditDuron;
    TComboBox* ComboBoxSize;
    TDEdit* EditCounter;
    TDEdit* edMU;
    TDEdit* edMF;
    TDEdit* edMT;
    TDEdit* edFU;
    TDEdit* edFF;
    TDEdit* edFT;
    TDButton* ButtonOk;

    void FormCreate(TObject* Sender);
    void FillComp(const TSysInfo* Info);
};

// The window while it exists (nullptr before the first ShowSysInfo and after
// its owner freed it).
TfSysInfo* SysInfoWindow();
// Creates the window with that owner on first use (the unit keeps one without
// an owner), fills it and shows it modally.
void ShowSysInfo(const TSysInfo& Info, TComponent* Owner);
// Fills the window again when it exists and is visible.
void UpdateSysInfoWindow(const TSysInfo& Info);
