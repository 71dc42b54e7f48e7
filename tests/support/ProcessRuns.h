#pragma once
// Whether a process still runs. A killed process whose parent has not reaped it yet (an orphan
// waits for the system's first process, which may take its time) is a zombie: it runs no more.

#include <fstream>
#include <string>
#include <sys/types.h>

namespace test {

inline bool ProcessRuns(pid_t Pid) {
    std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
    std::string Line;
    if (!std::getline(Stat, Line)) return false;
    // The state follows the command's closing parenthesis.
    const std::string::size_type Close = Line.rfind(')');
    return Close != std::string::npos && Close + 2 < Line.size() && Line[Close + 2] != 'Z' && Line[Close + 2] != 'X';
}

} // namespace test
