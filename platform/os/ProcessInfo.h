#pragma once

// What the process knows about itself (its program file, current folder, environment and user) and
// the few settings it changes on itself.

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The running program's file from /proc/self/exe (links resolved); a program file replaced while
// it runs keeps its name. Empty when it cannot be read.
std::string ProcessFileName();
// The current folder; empty when it cannot be read (removed folder).
std::string CurrentFolder();
// The environment entries ("NAME=value") in the order the system gives them; nullopt when the
// process has no environment block.
std::optional<std::vector<std::string>> EnvironmentEntries();
std::optional<std::string> EnvironmentVariable(const std::string& Name);
unsigned UserId();
// $HOME when set and complete, else the home folder of the user database; empty when unknown.
std::string HomeFolder();
// Whether standard error reaches a terminal (someone started the program from one and reads it).
bool StandardErrorIsTerminal();
// The permission bits that new files and folders lose (the umask), read without changing it.
unsigned FileCreationMask();
// The calling thread runs one nice step below its present priority (never above 19).
void LowerThreadPriority();
// Ends this process at once with SIGKILL, as a crash or a power cut would (for tests).
[[noreturn]] void KillThisProcess();

} // namespace platform
