/*
 * Collects facts about the system, the processor and the memory in one record and shows them in a
 * dialog. The first call of SysInfo fills the lasting part, the system version and the CPUID data;
 * RefreshSysInfo adds the changing figures: memory, processor load and measured clock rate. The
 * load comes from a meter kept between calls, as it is a difference of two readings. Showing is
 * separate from measuring: a caller refreshes a record and then passes it to ShowSysInfo or
 * UpdateSysInfoWindow. The dialog also acts back on the measurement, since its size list sets the
 * table that MeasureCPUFrequency writes to.
 */
#include "frame/uSysInfo.h"

#include "base/uDictionary.h"
#include "base/uMath.h"
#include "base/uOutputFormat.h"
#include "platform/os/SystemInfo.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// What must outlast a single call but is no part of the record: the load meter's last reading, the
// failure mark of the clock measurement, and the answer for Windows98OrLater.
struct TUnitState {
    TCPUUsageMeter Usage;
    bool MeasureFailed = false;
    bool Windows98 = true;
};

TUnitState& State() {
    static TUnitState S;
    return S;
}

// 128-bit products: the library's counter counts nanoseconds, so a cycle count
// times its frequency leaves 64 bits within seconds.
S8 ScaledRounded(S8 A, S8 B, __int128 Divisor) {
    if (Divisor <= 0) return 0;
    // Adding half the divisor rounds to the nearest value: 7 times 1 over 2 becomes 8 / 2 = 4. A
    // quotient beyond 64 bits is cut to the largest S8, and a divisor of 0 or less gives 0.
    __int128 Result = (static_cast<__int128>(A) * B + Divisor / 2) / Divisor;
    return Result > std::numeric_limits<S8>::max() ? std::numeric_limits<S8>::max() : static_cast<S8>(Result);
}

// Takes the digits and one following dot off the caller's view, so repeated calls read the parts
// of a version in turn: "6.8.0-45" gives 6, 8 and 0 and leaves "-45". Without a leading digit it
// gives 0 and removes nothing, so "6..1" reads as 6, 0, 0.
U4 ParseLeadingNumber(std::string_view& S) {
    U8 Value = 0;
    bool Any = false;
    while (!S.empty() && S.front() >= '0' && S.front() <= '9') {
        // Held at the 32-bit maximum after each digit, so even a very long run of digits cannot
        // overflow Value.
        Value = std::min<U8>(Value * 10 + static_cast<U8>(S.front() - '0'), 0xFFFFFFFFu);
        S.remove_prefix(1);
        Any = true;
    }
    if (Any && !S.empty() && S.front() == '.') S.remove_prefix(1);
    return static_cast<U4>(Value);
}

} // namespace

TOSVersionInfo ReadOSVersion() {
    platform::TSystemName Name = platform::ReadSystemName();
    TOSVersionInfo OS;
    OS.PlatformId = VerPlatformLinux;
    OS.SystemName = Name.SystemName.empty() ? std::string("Linux") : Name.SystemName;
    std::string_view Release = Name.Release;
    // The three calls share one view and depend on their order: each starts where the one before
    // stopped.
    OS.MajorVersion = ParseLeadingNumber(Release);
    OS.MinorVersion = ParseLeadingNumber(Release);
    OS.BuildNumber = ParseLeadingNumber(Release);
    OS.CSDVersion = Name.Version.substr(0, 128);
    return OS;
}

void InitSysInfo() {
    TSysInfo& Info = SysInfo();
    Info.OS = ReadOSVersion();
    // Shaped windows exist on every Linux; the version test is the Windows line's.
    State().Windows98 = Info.OS.PlatformId == VerPlatformLinux ||
                        !(Info.OS.MajorVersion < 4 || (Info.OS.MajorVersion == 4 && Info.OS.MinorVersion < 10));
    // Comes before the frequency is read and before the first load sample, which both use the time
    // counter.
    InitTimeCounter();
    ReadCPUID(Info);
    // The field has 32 bits. A nanosecond counter's 1000000000 fits; a higher frequency keeps only
    // its low 32 bits.
    Info.PerformanceFrequency = static_cast<U4>(TimeCounterFrequency() & 0xFFFFFFFF);
    // The result is dropped; the call gives the meter a first reading from which the next one
    // takes its difference.
    GetCPUUsage(0);
}

TSysInfo& SysInfo() {
    static TSysInfo Info;
    static bool Started = false;
    if (!Started) {
        // Set before the call because InitSysInfo asks for SysInfo() itself; otherwise the two
        // would call each other without end.
        Started = true;
        InitSysInfo();
    }
    return Info;
}

void RefreshSysInfo(TSysInfo& Info) {
    platform::TMemoryFigures M = platform::ReadMemoryFigures();
    Info.MS.TotalPhys = M.TotalPhysical;
    Info.MS.AvailPhys = M.AvailablePhysical;
    Info.MS.TotalPageFile = M.CommitLimit;
    // Linux may commit more memory than the limit says; the difference then becomes 0 instead of
    // wrapping round.
    Info.MS.AvailPageFile = M.CommitLimit > M.Committed ? M.CommitLimit - M.Committed : 0;
    // Whole percent, rounded down: 16 GB in all with 4 GB available gives 75. A total of 0 gives 0
    // and avoids the division.
    Info.MS.MemoryLoad =
        M.TotalPhysical ? static_cast<U4>((M.TotalPhysical - M.AvailablePhysical) * 100 / M.TotalPhysical) : 0;
    // An interval of 0 asks for a new reading on each refresh instead of the kept result.
    Info.CPUUsage = GetCPUUsage(0);
    MeasureCPUFrequency(Info);
}

bool Windows98OrLater() {
    // Called for its effect only: the first call sets the value returned below.
    SysInfo();
    return State().Windows98;
}

bool CPUIDAvailable() {
    return platform::CpuidAvailable();
}

void ReadCPUID(TSysInfo& Info) {
    // Without CPUID the vendor stays twelve blanks, which match no entry of the name table, and
    // the signature fields are left alone.
    Info.CPUStr = std::string(12, ' ');
    if (CPUIDAvailable()) {
        platform::TCpuid Leaf0 = platform::Cpuid(0);
        for (int I = 0; I < 4; ++I) {
            // The vendor's letters lie in EBX, EDX, ECX, in that order, lowest byte first: an EBX
            // of 0x756E6547 gives "Genu".
            Info.CPUStr[static_cast<std::size_t>(I)] = static_cast<char>((Leaf0.Ebx >> (8 * I)) & 0xFF);
            Info.CPUStr[static_cast<std::size_t>(I + 4)] = static_cast<char>((Leaf0.Edx >> (8 * I)) & 0xFF);
            Info.CPUStr[static_cast<std::size_t>(I + 8)] = static_cast<char>((Leaf0.Ecx >> (8 * I)) & 0xFF);
        }
        platform::TCpuid Leaf1 = platform::Cpuid(1);
        Info.CPU = Leaf1.Eax;
        Info.CPU2 = Leaf1.Ebx;
    }
    // CPUID's count in EBX is a range of identifiers, not of processors.
    Info.LogicalProcessorCount = platform::AvailableProcessorCount();
}

std::string OSName(const TOSVersionInfo& OS) {
    std::string Name;
    switch (OS.PlatformId) {
    case VerPlatformWin32s: Name = "Win32"; break;
    case VerPlatformWin32Windows:
        Name = std::string("Windows ") +
               ((OS.MajorVersion < 4 || (OS.MajorVersion == 4 && OS.MinorVersion < 10)) ? "95" : "98");
        break;
    case VerPlatformWin32NT:
        Name = "Windows ";
        if (OS.MajorVersion < 5)
            Name += "NT";
        else if (OS.MajorVersion == 5)
            Name += OS.MinorVersion == 0 ? "2000" : "XP";
        else
            Name += OS.MinorVersion == 0 ? "Vista" : "7";
        break;
    case VerPlatformWin32CE: Name = "Windows CE"; break;
    case VerPlatformLinux: Name = OS.SystemName.empty() ? std::string("Linux") : OS.SystemName; break;
    default: Name = "Unknown System " + std::to_string(static_cast<S8>(OS.PlatformId) - 2);
    }
    // Shows only the low 16 bits of the build number, since Windows 9x repeats the version in the
    // upper ones: 0x040A08AE shows as 2222.
    return Name + " (Build " + std::to_string(OS.MajorVersion) + "." + std::to_string(OS.MinorVersion) + "." +
           std::to_string(OS.BuildNumber & 0xFFFF) + " " + OS.CSDVersion + ")";
}

// Gives the load in hundredths of a percent, from the growth of an idle time counted in units of
// 100 ns. With a frequency of 1000000000, one second passed and 7500000 units of idle time, Idle
// is 7500 and the load 2500, or 25%.
S4 TCPUUsageMeter::Sample(S8 Now, S8 Frequency, S8 MinInterval, const std::function<U8()>& ReadValue) {
    // When the counter has gone back, the base moves to Now; otherwise the old result would be
    // returned until the counter caught up.
    if (Now < FLastTime) FLastTime = Now;
    if (FLastTime + MinInterval > Now) return FLastUsage;
    const U8 Value = ReadValue();
    // The first reading, one without time passed, or a smaller idle total only renews the base and
    // keeps the last load; this also rules out a division by zero.
    if (FLastTime != 0 && Now > FLastTime && Value >= FLastValue) {
        __int128 Divisor = static_cast<__int128>(Now - FLastTime) * 1000;
        __int128 Idle = (static_cast<__int128>(Value - FLastValue) * Frequency + Divisor / 2) / Divisor;
        // Idle ticks and the time counter are different clocks, so the idle share may come out
        // slightly above the whole; the clamp keeps the load within 0 to 10000.
        FLastUsage = static_cast<S4>(std::clamp<__int128>(10000 - Idle, 0, 10000));
    }
    FLastTime = Now;
    FLastValue = Value;
    return FLastUsage;
}

U8 ReadProcessorTime() {
    std::optional<platform::TProcessorTimes> Times = platform::ReadProcessorTimes();
    if (!Times) return 0;
    // Dividing by the processor count makes this the idle time of an average processor, as Sample
    // expects: 400 idle ticks at 100 per second on 4 processors give 10000000 units, one second.
    const __int128 Divisor = static_cast<__int128>(platform::ClockTicksPerSecond()) * Times->Processors;
    return static_cast<U8>(static_cast<__int128>(Times->IdleTicks) * 10000000 / Divisor);
}

S4 GetCPUUsage(S8 MinInterval) {
    return State().Usage.Sample(ReadTimeCounter(), TimeCounterFrequency(), MinInterval, ReadProcessorTime);
}

U4 MeasureTableEntries(int Item) {
    // Always a power of two, which the mask in MeasureCPUFrequency relies on. Entries have 4
    // bytes, so item 0 is the 4 bytes that open the size list and item 14 is 64 KB, the same as
    // the 16384 entries used without a window.
    return Item < 0 ? 16384u : 1u << std::min(Item, 29);
}

TArrayOfString MeasureTableSizes(U8 AvailablePhysical) {
    // Starts at 4 bytes and stays below half the available memory, up to 512 MB. The position in
    // this list is the item MeasureTableEntries takes, so a change of the start value must be made
    // in both.
    TArrayOfString Sizes;
    for (int I = 2; I < 30 && (U8(1) << I) < AvailablePhysical / 2; ++I)
        Sizes.push_back(ByteSizeToText(S8(1) << I, ofDisplay));
    return Sizes;
}

void FrequencyFromSample(S8 Cycles, S8 Ticks, S8 Frequency, S8& CPUFrequency, S8& CPUPower) {
    if (Ticks <= 0) {
        CPUFrequency = 0;
        CPUPower = 0;
        return;
    }
    // Cycles per tick times ticks per second: 12000000 cycles in 4000000 ticks of a 1000000000 Hz
    // counter give 3000000000 Hz. CPUPower depends on the duration alone, here 4194304000.
    CPUFrequency = ScaledRounded(Cycles, Frequency, Ticks);
    CPUPower = ScaledRounded(16777216, Frequency, Ticks);
}

void MeasureCPUFrequency(TSysInfo& Info) {
    TUnitState& S = State();
    if (!CPUIDAvailable() || S.MeasureFailed) return;
    // No raised priority: a real-time class could starve the whole machine; the
    // loop is short and the figures are a ratio of two clocks of the same run.
    try {
        // A list without a selection counts as item 0. The window need not be visible: once made,
        // its selection also applies to measurements while it is closed.
        const U4 Entries =
            MeasureTableEntries(SysInfoWindow() ? std::max(0, SysInfoWindow()->ComboBoxSize->ItemIndex()) : -1);
        const U4 Mask = Entries - 1;
        // The vector is filled with zeros here, so its memory has been touched before the clocks
        // start.
        std::vector<U4> Table(Entries);
        // Volatile forces each write to happen; nothing reads the table, and the compiler could
        // drop the loop otherwise.
        volatile U4* P = Table.data();
        U8 C0 = 0, C1 = 0;
        // The time counter is read outside and the cycle counter inside, in mirrored order, so
        // both spans enclose the whole loop.
        const S8 T0 = ReadTimeCounter();
        ReadTimeStampCounter(C0);
        for (U4 N = 0x3FFFFF; N >= 1; --N) P[N & Mask] = 0x5A5A5A5A;
        ReadTimeStampCounter(C1);
        const S8 T1 = ReadTimeCounter();
        FrequencyFromSample(static_cast<S8>(C1 - C0), T1 - T0, TimeCounterFrequency(), Info.CPUFrequency,
                            Info.CPUPower);
    } catch (...) {
        // For instance when the chosen table cannot be allocated. The mark is not cleared here, so
        // later calls return at once and leave the record's two figures as they are.
        S.MeasureFailed = true;
        Info.CPUFrequency = 0;
        Info.CPUPower = 0;
    }
}

U4 ProcessorFamily(U4 Signature) {
    U4 Family = (Signature >> 8) & 0xF;
    // The extended family counts only when the base field is full: signature 0x00A20F12 has base
    // 15 and extension 10, which gives family 25.
    return Family == 0xF ? Family + ((Signature >> 20) & 0xFF) : Family;
}

U4 ProcessorModel(U4 Signature) {
    U4 Family = (Signature >> 8) & 0xF;
    U4 Model = (Signature >> 4) & 0xF;
    // Tests the base family, not the sum from ProcessorFamily. The extension forms the upper four
    // bits: 0x000906EA has model 14 and extension 9, which gives 0x9E, or 158.
    return Family == 6 || Family == 0xF ? Model | (((Signature >> 16) & 0xF) << 4) : Model;
}

// Names a processor by vendor, family and model, with the extended bits already included. The
// vendor must match in all twelve characters, blanks too, as in the UMC entry. A known vendor with
// an unlisted family yields its name and "Unknown".
std::string ProcessorTableName(const std::string& Vendor, U4 Family, U4 Model) {
    if (Vendor == "AuthenticAMD") {
        std::string Name = "Unknown";
        if (Family == 5) {
            if (Model <= 3)
                Name = "K5";
            else if (Model <= 7)
                Name = "K6";
            else if (Model == 8)
                Name = "K6-II";
            else if (Model == 9)
                Name = "K6-III";
        } else if (Family == 6) {
            Name = Model <= 2 ? "Athlon" : (Model == 4 || Model == 5) ? "Thunderbird" : "Duron";
        }
        return "AMD " + Name;
    }
    if (Vendor == "GenuineIntel") {
        std::string Name = "Unknown";
        switch (Family) {
        case 0:
        case 1:
        case 2:
        case 3: Name.clear(); break;
        case 4:
            if (Model == 0)
                Name = "i486DX";
            else if (Model == 3)
                Name = "i486DX2";
            else if (Model == 8)
                Name = "i486DX4";
            break;
        case 5:
            if (Model <= 2 || Model == 7)
                Name = "Pentium";
            else if (Model == 4 || Model == 8)
                Name = "Pentium MMX";
            break;
        case 6:
            if (Model <= 1)
                Name = "Pentium Pro";
            else if (Model == 3 || Model == 5)
                Name = "Pentium II";
            else if (Model == 6)
                Name = "Celeron";
            else if (Model == 7)
                Name = "Pentium III";
            else if (Model == 8)
                Name = "Pentium III E";
            else if (Model >= 9 && Model <= 14)
                Name = "Pentium 4";
            else
                Name = "Dual Core";
            break;
        case 15: Name = Model > 5 ? "Pentium(R) D CPU" : "Pentium 4"; break;
        default: break;
        }
        return "Intel " + Name;
    }
    static const std::pair<const char*, const char*> Others[] = {{"CyrixInstead", "Cyrix "},
                                                                 {"NexGenDriven", "NexGen "},
                                                                 {"CentaurHauls", "Centaur "},
                                                                 {"RiseRiseRise", "Rise "},
                                                                 {"UMC UMC UMC ", "UMC "}};
    for (const auto& [Id, Name] : Others)
        if (Vendor == Id) return Name;
    return "Unknown";
}

std::string ProcessorText(const TSysInfo& Info, const std::string& Brand) {
    const U4 Family = ProcessorFamily(Info.CPU), Model = ProcessorModel(Info.CPU);
    // Extended family or model bits mark a processor for which the brand string is preferred:
    // 0x000906EA uses it, while 0x00000683 goes to the table and becomes "Pentium III E" for
    // Intel. An empty brand also falls back to the table.
    const bool Newer = (Info.CPU & 0x0FFF0000u) != 0;
    std::string Text = Newer && !Brand.empty() ? Brand : ProcessorTableName(Info.CPUStr, Family, Model);
    const std::string& Sep = FormatSettings().ListSeparator;
    if (!Text.empty()) Text += Sep;
    Text += "Family: " + IntegerToText(static_cast<S4>(Family), ofLocale) + Sep;
    Text += "Model: " + IntegerToText(static_cast<S4>(Model), ofLocale) + Sep;
    Text += "Stepping: " + IntegerToText(static_cast<S4>(Info.CPU & 0xF), ofLocale) + Sep;
    Text += "Cores: " + IntegerToText(Info.LogicalProcessorCount, ofLocale);
    return Text;
}

std::string CPUUsageText(S4 Usage) {
    // Usage is in hundredths, so 2500 is shown as 25 with two decimals.
    return ScaledIntegerToText(Usage, 2, ofLocale) + "%";
}

std::string HertzText(S8 Value) {
    return Int64ToText(Value, ofLocale) + " Hz";
}

namespace {

TfSysInfo*& WindowRef() {
    // Does not own the window, which belongs either to the given owner or to UnitWindow. The
    // destructor clears it, so a window freed by its owner is made anew at the next showing.
    static TfSysInfo* Window = nullptr;
    return Window;
}

// The window made without an owner belongs to the unit.
TComponentPtr<TfSysInfo>& UnitWindow() {
    static TComponentPtr<TfSysInfo> Window;
    return Window;
}

TLabel* MakeLabel(TfSysInfo& Form, const char* Name, const char* Caption, int Left, int Top) {
    auto* Label = Form.Make<TLabel>();
    Label->SetName(Name);
    Label->SetParent(&Form);
    // Three pixels lower than asked, so that the 16 pixel label sits level with the 21 pixel field
    // of its row.
    Label->SetBounds(Left, Top + 3, 100, 16);
    Label->SetCaption(Caption);
    return Label;
}

TDEdit* MakeField(TfSysInfo& Form, const char* Name, int Left, int Top, int Width) {
    auto* Edit = Form.Make<TDEdit>();
    Edit->SetName(Name);
    Edit->SetParent(&Form);
    Edit->SetBounds(Left, Top, Width, 21);
    Edit->SetReadOnly(true);
    return Edit;
}

} // namespace

TfSysInfo::TfSysInfo(TComponent* owner) : TDForm(owner) {
    SetName("fSysInfo");
    SetCaption("System Info");
    SetBorderStyle(bsDialog);
    SetFormStyle(fsStayOnTop);
    SetClientSize(304, 297);
    // The fields start at 112 and end at 296, 8 pixels before the right edge. The split rows keep
    // to that: 96 and 84 with a gap of 4, or three columns of 56 at steps of 64.
    const int X = 112, W = 184;
    LabelTOperatingSystem = MakeLabel(*this, "LabelTOperatingSystem", "OS Id", 8, 8);
    EditOS = MakeField(*this, "EditOS", X, 8, W);
    DLabel3 = MakeLabel(*this, "DLabel3", "CPU Id", 8, 36);
    EditCPU = MakeField(*this, "EditCPU", X, 36, W);
    DLabelCPUUsage = MakeLabel(*this, "DLabelCPUUsage", "CPU Usage", 8, 64);
    EditCPUUsage = MakeField(*this, "EditCPUUsage", X, 64, W);
    DLabelCPUFrequency = MakeLabel(*this, "DLabelCPUFrequency", "CPU Frequency", 8, 92);
    EditCPUFrequency = MakeField(*this, "EditCPUFrequency", X, 92, W);
    LabelAMDDuronCmp = MakeLabel(*this, "LabelAMDDuronCmp", "AMD Duron Cmp", 8, 120);
    EditDuron = MakeField(*this, "EditDuron", X, 120, 96);
    ComboBoxSize = Make<TComboBox>();
    ComboBoxSize->SetName("ComboBoxSize");
    ComboBoxSize->SetParent(this);
    ComboBoxSize->SetStyle(csDropDownList);
    ComboBoxSize->SetBounds(X + 100, 120, W - 100, 21);
    LabelMBoardCounter = MakeLabel(*this, "LabelMBoardCounter", "M-Board Counter", 8, 148);
    EditCounter = MakeField(*this, "EditCounter", X, 148, W);
    LabelUsed = MakeLabel(*this, "LabelUsed", "Used", X, 176);
    LabelFree = MakeLabel(*this, "LabelFree", "Free", X + 64, 176);
    LabelTotal = MakeLabel(*this, "LabelTotal", "Total", X + 128, 176);
    // MakeLabel gives a width of 100, which would run into the next column 64 pixels on. Top()
    // already holds the shift of 3, so it is passed on unchanged.
    for (TLabel* L : {LabelUsed, LabelFree, LabelTotal}) L->SetBounds(L->Left(), L->Top(), 56, 16);
    LabelTPhysicalMemory = MakeLabel(*this, "LabelTPhysicalMemory", "Physical Memory", 8, 196);
    edMU = MakeField(*this, "edMU", X, 196, 56);
    edMF = MakeField(*this, "edMF", X + 64, 196, 56);
    edMT = MakeField(*this, "edMT", X + 128, 196, 56);
    LabelTPageFile = MakeLabel(*this, "LabelTPageFile", "Commit Charge", 8, 224);
    edFU = MakeField(*this, "edFU", X, 224, 56);
    edFF = MakeField(*this, "edFF", X + 64, 224, 56);
    edFT = MakeField(*this, "edFT", X + 128, 224, 56);
    ButtonOk = Make<TDButton>();
    ButtonOk->SetName("ButtonOk");
    ButtonOk->SetParent(this);
    ButtonOk->SetCaption("&OK");
    ButtonOk->SetBounds(112, 260, 81, 25);
    // Enter and Escape both press this one button, and its modal result ends ShowModal.
    ButtonOk->SetDefault(true);
    ButtonOk->SetCancel(true);
    ButtonOk->ModalResult = mrOk;
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
}

TfSysInfo::~TfSysInfo() {
    if (WindowRef() == this) WindowRef() = nullptr;
    DestroyComponents();
}

void TfSysInfo::FormCreate(TObject*) {
    SetBackground(baGradient);
    // The record may not have been refreshed yet: then the memory is read here.
    U8 Available = SysInfo().MS.AvailPhys;
    if (Available == 0) Available = platform::ReadMemoryFigures().AvailablePhysical;
    ComboBoxSize->SetItems(MeasureTableSizes(Available));
    // Selects 64 KB, the table size also used without a window. With little memory the list is
    // shorter and no item is selected here.
    if (ComboBoxSize->Items().size() > 14) ComboBoxSize->SetItemIndex(14);
    if (Dictionary()) Dictionary()->TranslateForm(this);
}

void TfSysInfo::FillComp(const TSysInfo* Info) {
    if (!Info) return;
    EditOS->SetText(OSName(Info->OS));
    EditCPU->SetText(ProcessorText(*Info, platform::ProcessorBrand()));
    EditCPUUsage->SetText(CPUUsageText(Info->CPUUsage));
    EditCPUFrequency->SetText(HertzText(Info->CPUFrequency));
    EditDuron->SetText(HertzText(Info->CPUPower));
    EditCounter->SetText(HertzText(Info->PerformanceFrequency));
    const TMemoryStatus& M = Info->MS;
    auto Size = [](U8 V) {
        // The formatter takes a signed number, so larger values are cut to the S8 maximum instead
        // of turning negative.
        return ByteSizeToText(static_cast<S8>(std::min<U8>(V, std::numeric_limits<S8>::max())), ofDisplay);
    };
    // The memory figures may not agree with each other; limiting the available part to the total
    // keeps the unsigned difference from wrapping.
    edMU->SetText(Size(M.TotalPhys - std::min(M.AvailPhys, M.TotalPhys)));
    edMF->SetText(Size(M.AvailPhys));
    edMT->SetText(Size(M.TotalPhys));
    edFU->SetText(Size(M.TotalPageFile - std::min(M.AvailPageFile, M.TotalPageFile)));
    edFF->SetText(Size(M.AvailPageFile));
    edFT->SetText(Size(M.TotalPageFile));
}

TfSysInfo* SysInfoWindow() {
    return WindowRef();
}

void ShowSysInfo(const TSysInfo& Info, TComponent* Owner) {
    // An existing window is used again whatever Owner is passed, and it keeps its selected table
    // size.
    if (!WindowRef()) {
        TfSysInfo* Window = nullptr;
        if (Owner) {
            Window = Owner->Make<TfSysInfo>();
            Window->DoCreate();
        } else {
            UnitWindow() = MakeForm<TfSysInfo>();
            Window = UnitWindow().get();
        }
        WindowRef() = Window;
    }
    TfSysInfo* Window = WindowRef();
    // Filled before it shows, because ShowModal returns only after the window has been closed.
    Window->FillComp(&Info);
    Window->Center();
    Window->ShowModal();
}

void UpdateSysInfoWindow(const TSysInfo& Info) {
    // A closed window is skipped; ShowSysInfo fills it afresh the next time.
    if (TfSysInfo* Window = WindowRef(); Window && FormVisible(Window)) Window->FillComp(&Info);
}
