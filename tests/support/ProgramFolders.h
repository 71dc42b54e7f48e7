#pragma once

// The program's folders for a test process: the per-user configuration and temporary folders
// point into a private folder, so a test never writes into the user's own, and that folder goes
// with everything in it when the process ends. The folders are set up once per process.

#include "base/uFiles.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>

struct TPrivateProgramFolders {
    TPrivateProgramFolders() {
        std::filesystem::create_directories(Root / "config");
        std::filesystem::create_directories(Root / "tmp");
        ::setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
        ::setenv("TMPDIR", (Root / "tmp").c_str(), 1);
    }
    TTempFolder Root;
};

inline void InitializeTestFolders() {
    static TPrivateProgramFolders Folders;
    InitializeFolders();
}
