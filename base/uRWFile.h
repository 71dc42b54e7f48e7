#pragma once

// A file-backed object: a file name and one operation that reads the object's
// data from the file or writes it there.

#include "base/uTypes.h"

class TRWFile {
public:
    TRWFile() = default;
    // Stores the name; nothing is read. A freshly built object is in the state
    // that RWData(false) leaves, so the constructor needs no virtual call.
    explicit TRWFile(const TFileName& FileName) : FFileName(FileName) {}
    virtual ~TRWFile() = default;
    TRWFile(const TRWFile&) = delete;
    TRWFile& operator=(const TRWFile&) = delete;

    // Sets FileName; always true.
    bool Open(const TFileName& FileName);

    const TFileName& FileName() const { return FFileName; }
    // A different name is stored and the data is read again from it.
    void SetFileName(const TFileName& FileName);

    // Save = true writes the object's data, false reads it.
    virtual void RWData(bool Save) = 0;

protected:
    TFileName FFileName;
};
