#pragma once

// Runs a piece of work in a child process and measures the most memory it took
// at once: under AddressSanitizer the bytes allocated (the sanitizer's
// allocator counts every malloc, the libraries' too), in a plain build the
// growth of the address space (VmPeak), which counts memory reserved but
// never touched as well. The child's address space may grow by 4 GB at most,
// so that a reader that would take more fails rather than the machine.

#include "platform/os/LargeBlocks.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CHILD_PEAK_ASAN 1
#endif
#endif
#if !defined(CHILD_PEAK_ASAN) && defined(__SANITIZE_ADDRESS__)
#define CHILD_PEAK_ASAN 1
#endif
#ifdef CHILD_PEAK_ASAN
#include <sanitizer/allocator_interface.h>
#endif

struct TChildRun {
    // False when the child could not be run, died, or did not end in time.
    bool Ended = false;
    // What the work gave, and the most bytes it took at once.
    std::string Result;
    std::uint64_t PeakBytes = 0;
    double Seconds = 0;
};

namespace child_peak {

// A figure of /proc/self/status in bytes.
inline std::uint64_t StatusBytes(const char* Field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(Field);
    while (std::getline(status, line))
        if (line.compare(0, n, Field) == 0) return std::stoull(line.substr(n)) * 1024;
    return 0;
}

#ifdef CHILD_PEAK_ASAN
// The child has one thread: plain counters do.
inline std::int64_t Live = 0, Peak = 0;
inline void OnMalloc(const volatile void*, std::size_t Size) {
    Live += std::int64_t(Size);
    Peak = std::max(Peak, Live);
}
inline void OnFree(const volatile void* Block) {
    Live -= std::int64_t(__sanitizer_get_allocated_size(Block));
}
#endif

inline bool WriteAll(int Fd, const void* Data, std::size_t Size) {
    const auto* p = static_cast<const char*>(Data);
    while (Size > 0) {
        const ssize_t n = ::write(Fd, p, Size);
        if (n <= 0) return false;
        p += n;
        Size -= std::size_t(n);
    }
    return true;
}

} // namespace child_peak

// Work's result and figures from a child; a child that runs past Limit is killed.
inline TChildRun RunInChild(const std::function<std::string()>& Work,
                            std::chrono::seconds Limit = std::chrono::seconds(120)) {
    using namespace child_peak;
    TChildRun run;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return run;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        const std::uint64_t data = StatusBytes("VmData:");
        const rlimit limit{rlim_t(data + (std::uint64_t(4) << 30)), rlim_t(data + (std::uint64_t(4) << 30))};
        ::setrlimit(RLIMIT_DATA, &limit);
        // A large block that the parent's bitmaps left for reuse is taken
        // first, so that the work's own blocks are counted.
        (void)platform::AllocateBlock(platform::LargeBlockSize);
#ifdef CHILD_PEAK_ASAN
        __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
#endif
#ifndef CHILD_PEAK_ASAN
        const std::uint64_t start = StatusBytes("VmSize:");
#endif
        const auto began = std::chrono::steady_clock::now();
        std::string result;
        try {
            result = Work();
        } catch (const std::exception& e) {
            result = std::string("exception: ") + e.what();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
#ifdef CHILD_PEAK_ASAN
        const std::uint64_t peak = std::uint64_t(std::max<std::int64_t>(Peak, 0));
#else
        const std::uint64_t top = StatusBytes("VmPeak:"), peak = top > start ? top - start : 0;
#endif
        const std::uint64_t size = result.size();
        const bool ok = WriteAll(pipeFds[1], &peak, sizeof peak) && WriteAll(pipeFds[1], &seconds, sizeof seconds) &&
                        WriteAll(pipeFds[1], &size, sizeof size) && WriteAll(pipeFds[1], result.data(), result.size());
        ::_exit(ok ? 0 : 1);
    }
    ::close(pipeFds[1]);
    if (child < 0) {
        ::close(pipeFds[0]);
        return run;
    }
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + Limit;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{pipeFds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) {
            ::kill(child, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        bytes.append(buffer, std::size_t(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
    std::uint64_t size = 0;
    constexpr std::size_t head = sizeof run.PeakBytes + sizeof run.Seconds + sizeof size;
    if (bytes.size() < head) return run;
    std::memcpy(&run.PeakBytes, bytes.data(), sizeof run.PeakBytes);
    std::memcpy(&run.Seconds, bytes.data() + sizeof run.PeakBytes, sizeof run.Seconds);
    std::memcpy(&size, bytes.data() + sizeof run.PeakBytes + sizeof run.Seconds, sizeof size);
    if (bytes.size() != head + size) return run;
    run.Result = bytes.substr(head);
    run.Ended = true;
    return run;
}
