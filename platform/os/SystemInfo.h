#pragma once

// Facts about the machine: the processor's CPUID leaves, the processors this
// process may run on, memory and processor time from /proc (or sysinfo), and
// the kernel's name and version. The parsers take the files' text, so they can
// be fed any.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct TCpuid {
    std::uint32_t Eax = 0, Ebx = 0, Ecx = 0, Edx = 0;
};

bool CpuidAvailable();
// The leaf's registers; zeros for a leaf above the processor's highest.
TCpuid Cpuid(std::uint32_t Leaf);
// The processor's own name (extended leaves 0x80000002-4), blanks trimmed;
// empty when it has none.
std::string ProcessorBrand();

// The processors this process may run on, at least 1.
int AvailableProcessorCount();

// Bytes. The commit figures are the kernel's commit limit and the memory
// committed so far (the counterpart of a page file's total and use).
struct TMemoryFigures {
    std::uint64_t TotalPhysical = 0;
    std::uint64_t AvailablePhysical = 0;
    std::uint64_t CommitLimit = 0;
    std::uint64_t Committed = 0;
};
// The text of /proc/meminfo; nullopt when MemTotal is missing. Without
// MemAvailable (old kernels) free, buffers and cache count as available;
// without the commit lines, physical memory plus swap is the limit.
std::optional<TMemoryFigures> ParseMemInfo(std::string_view Text);
// From /proc/meminfo, else from sysinfo; zeros when neither answers.
TMemoryFigures ReadMemoryFigures();

// Idle time (idle and I/O wait) summed over all processors, in clock ticks,
// and the number of processors that /proc/stat lists.
struct TProcessorTimes {
    std::uint64_t IdleTicks = 0;
    int Processors = 0;
};
std::optional<TProcessorTimes> ParseProcStat(std::string_view Text);
std::optional<TProcessorTimes> ReadProcessorTimes();
// Clock ticks a second of /proc/stat.
long ClockTicksPerSecond();

struct TSystemName {
    std::string SystemName; // "Linux"
    std::string Release;    // "6.1.0-18-amd64"
    std::string Version;    // "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)"
};
TSystemName ReadSystemName();

} // namespace platform
