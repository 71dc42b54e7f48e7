#pragma once

// A private folder under $TMPDIR for one test, removed with everything in it afterwards.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

class TTempFolder {
public:
    TTempFolder() {
        std::string Pattern = (std::filesystem::temp_directory_path() / "renovo-test-XXXXXX").string();
        if (::mkdtemp(Pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        FPath = Pattern + "/";
    }
    // A folder a test closed (an overlay mount leaves its work folder at mode 000) is opened and
    // removed; one that still can not be removed (a mount left on it) ends the test program, which
    // fails the test that left it.
    ~TTempFolder() {
        std::error_code Error;
        std::filesystem::remove_all(FPath, Error);
        if (Error) {
            OpenFolders(FPath);
            Error.clear();
            std::filesystem::remove_all(FPath, Error);
        }
        if (Error || std::filesystem::exists(std::filesystem::symlink_status(FPath))) {
            std::fprintf(stderr, "The test folder %s could not be removed: %s\n", FPath.c_str(),
                         Error.message().c_str());
            std::abort();
        }
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // The folder, ending with "/".
    const std::string& Path() const { return FPath; }
    std::string operator/(const std::string& Name) const { return FPath + Name; }

private:
    // The owner's rights on Folder and every folder below it (links are not followed).
    static void OpenFolders(const std::filesystem::path& Folder) {
        struct stat Status;
        if (::lstat(Folder.c_str(), &Status) != 0 || !S_ISDIR(Status.st_mode)) return;
        if ((Status.st_mode & S_IRWXU) != S_IRWXU) ::chmod(Folder.c_str(), (Status.st_mode & 07777) | S_IRWXU);
        std::error_code Error;
        for (std::filesystem::directory_iterator It(Folder, Error), End; !Error && It != End; It.increment(Error))
            OpenFolders(It->path());
    }

    std::string FPath;
};

inline std::string ReadAll(const std::string& FileName) {
    std::ifstream In(FileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// Makes the missing folders on the way; a file that cannot be written stops the test.
inline void WriteAll(const std::string& FileName, const std::string& Bytes) {
    std::filesystem::create_directories(std::filesystem::path(FileName).parent_path());
    std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
    Out << Bytes;
    if (!Out) throw std::runtime_error("cannot write " + FileName);
}
