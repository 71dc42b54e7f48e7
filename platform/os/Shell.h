#pragma once

// Opening a file or web address for the user, as the desktop does: through the
// opener program, or the file itself when it is a program. Nothing here goes
// through a shell command line.

#include <string>
#include <vector>

namespace platform {

// The program that opens files and addresses: "xdg-open" unless changed.
// A seam: the real opener starts the desktop's own applications; tests point it at a script.
void SetShellOpener(std::string program);
std::string ShellOpener();

// An executable ELF file the user may run: such a file is started itself, never
// handed to the opener.
bool IsProgramFile(const std::string& path);

// A regular file the user may execute, of any kind: a binary, or a script
// that names its interpreter.
bool IsExecutableFile(const std::string& path);

// Starts an application's program as the desktop starts a program and blocks
// until it ends: an executable file (IsExecutableFile) is run itself with
// Arguments and its own folder as the working folder; a file that is not
// executable, or that the system cannot execute (no interpreter line), goes to
// the opener as ShellOpenAndWait sends it. Returns as ShellOpenAndWait.
[[nodiscard]] int RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments);

// Opens Target and blocks until the opener has ended: a program file is started
// with Arguments and waited for; anything else goes to the opener as its one
// argument (Arguments are then not used). Returns 0 or an errno value; the
// opener's own failure codes become ENOENT (missing file) or an I/O error.
[[nodiscard]] int ShellOpenAndWait(const std::string& target, const std::vector<std::string>& arguments);
// The opener's exit code as an errno value (0 stays 0).
int OpenerExitToError(int exitCode);
// True for a result of ShellOpenAndWait that means no program could open the target (the
// opener found none, or the one it chose failed): a message names the target, not the code.
bool NoProgramCouldOpen(int error);

} // namespace platform
