#pragma once

// Root passes every permission check, so a test of a refusal runs its program as the user nobody.
// That user must be able to pass through the folders above the test's own: a TMPDIR of mode 700
// (a private temporary folder, as some logins give) keeps it out, and such a test is skipped.

#include <filesystem>
#include <string>

#include "base/uExtProcess.h"
#include "base/uTypes.h"

namespace test {

inline TArrayOfString AsNobody() {
    return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

// Opens Folder to others for passing through, then asks whether nobody can reach it (false also
// where setpriv is missing).
inline bool NobodyReaches(const std::string& Folder) {
    namespace fs = std::filesystem;
    std::error_code Error;
    fs::permissions(Folder, fs::perms::others_exec, fs::perm_options::add, Error);
    TArrayOfString Probe = AsNobody();
    for (const std::string A : {"test", "-x", Folder.c_str()}) Probe.push_back(A);
    return RunProcessAndWait(Probe, "/", 0) == 0;
}

} // namespace test
