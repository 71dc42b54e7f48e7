/*
 * Open relies on SetFileName, so reopening the name already held reads nothing.
 */
#include "base/uRWFile.h"

bool TRWFile::Open(const TFileName& FileName) {
    SetFileName(FileName);
    return true;
}

void TRWFile::SetFileName(const TFileName& FileName) {
    if (FileName == FFileName) return;
    FFileName = FileName;
    RWData(false);
}
