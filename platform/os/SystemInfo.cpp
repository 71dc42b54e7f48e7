/*
 * Gathers facts about the machine from CPUID, /proc and system calls, with a fallback where the
 * first source may give nothing. The Read functions for memory and processor times fetch a text
 * and hand it to a parser that touches no file, and both parsers share ForEachLine and ReadNumber.
 * No state is kept between calls, so every call reads afresh.
 */
#include "platform/os/SystemInfo.h"

#include <charconv>
#include <cpuid.h>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform {

namespace {

// Reads to the end instead of asking for the size, which /proc files report as 0. A file that can
// not be opened gives an empty text, which the parsers answer with nullopt.
std::string ReadWholeFile(const char* Name) {
    std::ifstream In(Name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

std::string_view Trim(std::string_view S) {
    while (!S.empty() && (S.front() == ' ' || S.front() == '\t')) S.remove_prefix(1);
    while (!S.empty() && (S.back() == ' ' || S.back() == '\t' || S.back() == '\r')) S.remove_suffix(1);
    return S;
}

// Takes a number off the front of S and leaves the rest for the next call: " 16384 kB" gives 16384
// and leaves " kB". On failure Value keeps what it had.
bool ReadNumber(std::string_view& S, std::uint64_t& Value) {
    S = Trim(S);
    auto [End, Error] = std::from_chars(S.data(), S.data() + S.size(), Value);
    if (Error != std::errc{} || End == S.data()) return false;
    S.remove_prefix(static_cast<std::size_t>(End - S.data()));
    return true;
}

// A last line without a line break is visited too, while a closing line break adds no empty line.
template <class F> void ForEachLine(std::string_view Text, F&& Visit) {
    while (!Text.empty()) {
        std::size_t End = Text.find('\n');
        Visit(Text.substr(0, End));
        if (End == std::string_view::npos) break;
        Text.remove_prefix(End + 1);
    }
}

} // namespace

bool CpuidAvailable() {
    return __get_cpuid_max(0, nullptr) != 0;
}

TCpuid Cpuid(std::uint32_t Leaf) {
    TCpuid R;
    // Basic and extended leaves each have their own highest number, and the top bit selects the
    // range: for 0x80000002 the limit is asked of 0x80000000.
    if (std::uint32_t(__get_cpuid_max(Leaf & 0x80000000u, nullptr)) < Leaf) return R;
    __cpuid(Leaf, R.Eax, R.Ebx, R.Ecx, R.Edx);
    return R;
}

std::string ProcessorBrand() {
    if (std::uint32_t(__get_cpuid_max(0x80000000u, nullptr)) < 0x80000004u) return {};
    std::string Brand;
    for (std::uint32_t Leaf = 0x80000002u; Leaf <= 0x80000004u; ++Leaf) {
        TCpuid R = Cpuid(Leaf);
        // The text lies in the registers lowest byte first: 0x65746E49 reads "Inte". Three leaves
        // of four registers give 48 bytes, cut at the first zero before trimming.
        for (std::uint32_t Reg : {R.Eax, R.Ebx, R.Ecx, R.Edx})
            for (int I = 0; I < 4; ++I) Brand += static_cast<char>((Reg >> (8 * I)) & 0xFF);
    }
    Brand = Brand.substr(0, Brand.find('\0'));
    return std::string(Trim(Brand));
}

int AvailableProcessorCount() {
    cpu_set_t Set;
    CPU_ZERO(&Set);
    // Respects an affinity mask, so it can be lower than the number of processors online. The call
    // fails when the kernel's mask is larger than cpu_set_t; the online count then stands in.
    if (sched_getaffinity(0, sizeof Set, &Set) == 0) {
        int N = CPU_COUNT(&Set);
        if (N > 0) return N;
    }
    long N = sysconf(_SC_NPROCESSORS_ONLN);
    return N > 0 ? static_cast<int>(N) : 1;
}

std::optional<TMemoryFigures> ParseMemInfo(std::string_view Text) {
    // Optional, so that a line that is missing can be told from one that says 0, such as SwapTotal
    // without swap.
    std::optional<std::uint64_t> Total, Available, Free, Buffers, Cached, SwapTotal, Limit, Committed;
    ForEachLine(Text, [&](std::string_view Line) {
        std::size_t Colon = Line.find(':');
        if (Colon == std::string_view::npos) return;
        std::string_view Key = Line.substr(0, Colon), Rest = Line.substr(Colon + 1);
        std::uint64_t Value = 0;
        if (!ReadNumber(Rest, Value)) return;
        // The figures are in KiB ("kB"); a line without the unit counts bytes.
        if (Trim(Rest) == "kB") Value *= 1024;
        if (Key == "MemTotal")
            Total = Value;
        else if (Key == "MemAvailable")
            Available = Value;
        else if (Key == "MemFree")
            Free = Value;
        else if (Key == "Buffers")
            Buffers = Value;
        else if (Key == "Cached")
            Cached = Value;
        else if (Key == "SwapTotal")
            SwapTotal = Value;
        else if (Key == "CommitLimit")
            Limit = Value;
        else if (Key == "Committed_AS")
            Committed = Value;
    });
    if (!Total) return std::nullopt;
    TMemoryFigures M;
    M.TotalPhysical = *Total;
    M.AvailablePhysical = Available ? *Available : Free.value_or(0) + Buffers.value_or(0) + Cached.value_or(0);
    // Also keeps the subtraction for Committed below from wrapping around.
    if (M.AvailablePhysical > M.TotalPhysical) M.AvailablePhysical = M.TotalPhysical;
    M.CommitLimit = Limit ? *Limit : *Total + SwapTotal.value_or(0);
    M.Committed = Committed ? *Committed : M.TotalPhysical - M.AvailablePhysical;
    return M;
}

TMemoryFigures ReadMemoryFigures() {
    if (std::optional<TMemoryFigures> M = ParseMemInfo(ReadWholeFile("/proc/meminfo"))) return *M;
    struct sysinfo Info {};
    TMemoryFigures M;
    if (sysinfo(&Info) != 0) return M;
    // The counts are in units of mem_unit bytes; a unit of 0 is taken as single bytes.
    const std::uint64_t Unit = Info.mem_unit ? Info.mem_unit : 1;
    M.TotalPhysical = Info.totalram * Unit;
    M.AvailablePhysical = (Info.freeram + Info.bufferram) * Unit;
    M.CommitLimit = (Info.totalram + Info.totalswap) * Unit;
    // An estimate, as sysinfo has no commit figure: whatever of memory and swap is not free counts
    // as committed.
    M.Committed = M.CommitLimit - (Info.freeram + Info.bufferram + Info.freeswap) * Unit;
    return M;
}

std::optional<TProcessorTimes> ParseProcStat(std::string_view Text) {
    std::optional<TProcessorTimes> Result;
    int Processors = 0;
    ForEachLine(Text, [&](std::string_view Line) {
        if (Line.substr(0, 3) != "cpu") return;
        std::string_view Rest = Line.substr(3);
        // "cpu0", "cpu1" and so on are only counted; the line with a bare "cpu" carries the sums.
        if (!Rest.empty() && Rest.front() >= '0' && Rest.front() <= '9') {
            ++Processors;
            return;
        }
        // user nice system idle iowait ...
        std::uint64_t Field[5] = {};
        for (int I = 0; I < 5; ++I)
            if (!ReadNumber(Rest, Field[I])) {
                // The first four fields are required, I/O wait is not: "cpu 10 0 5 100 7" gives
                // 107 idle ticks, and without the 7 it gives 100.
                if (I < 4) return;
                Field[I] = 0;
                break;
            }
        Result = TProcessorTimes{Field[3] + Field[4], 0};
    });
    // Set after the last line because the processors' own lines follow the sum; at least 1 guards
    // a division by the count.
    if (Result) Result->Processors = Processors > 0 ? Processors : 1;
    return Result;
}

std::optional<TProcessorTimes> ReadProcessorTimes() {
    return ParseProcStat(ReadWholeFile("/proc/stat"));
}

long ClockTicksPerSecond() {
    long Ticks = sysconf(_SC_CLK_TCK);
    return Ticks > 0 ? Ticks : 100;
}

// When uname fails all three texts are empty.
TSystemName ReadSystemName() {
    utsname U{};
    if (uname(&U) != 0) return {};
    return {U.sysname, U.release, U.version};
}

} // namespace platform
