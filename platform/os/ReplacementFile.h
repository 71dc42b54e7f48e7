#pragma once

// A file rewritten through a temporary one: the new content goes to a hidden
// file beside the target, which then takes the target's name in one rename, so
// the target is always the old or the complete new file, never half of one.

#include <string>
#include <string_view>

namespace platform {

// Writes all of Data, through short writes and interruptions; 0 or the errno value.
[[nodiscard]] int WriteAll(int Fd, std::string_view Data);

// What a rename onto an existing name does.
enum class ExistingName { Replace, Keep };

// Renames Temp to Dest and syncs the folder so the rename survives a crash. With
// ExistingName::Keep an existing Dest stays and the result is EEXIST.
[[nodiscard]] int PublishFile(const std::string& Temp, const std::string& Dest,
                              ExistingName Existing = ExistingName::Replace);

class TReplacementFile {
public:
    // A new private file (mode 0600) named "." + the target's name + Tag + six
    // unique letters in the target's folder.
    explicit TReplacementFile(const std::string& Target, std::string_view Tag = ".");
    // A file that was not published is removed.
    ~TReplacementFile();
    TReplacementFile(const TReplacementFile&) = delete;
    TReplacementFile& operator=(const TReplacementFile&) = delete;

    bool IsOpen() const { return Fd_ >= 0; }
    // Why the file could not be made; 0 once it was.
    int CreateError() const { return CreateError_; }
    int Fd() const { return Fd_; }
    const std::string& Path() const { return Path_; }

    [[nodiscard]] int Write(std::string_view Data) { return WriteAll(Fd_, Data); }
    // Syncs the content; a file system that cannot sync is no failure.
    [[nodiscard]] int Sync();
    // Closes once; later calls give 0.
    [[nodiscard]] int Close();
    // Closes the file and gives it the target's name (see PublishFile).
    [[nodiscard]] int Publish(const std::string& Target, ExistingName Existing = ExistingName::Replace);

private:
    std::string Path_;
    int Fd_ = -1;
    int CreateError_ = 0;
    bool Published_ = false;
};

} // namespace platform
