/*
 * Makes a uniquely named folder under the system's temporary directory and gives out paths inside
 * it, which the two free functions can take to write and read whole files byte for byte.
 */
#pragma once

// A private folder for one test, removed with everything in it at the end.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace test {

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "renovo-test-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so pattern holds the real name only
        // after this call.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        Path_ = pattern + "/";
    }
    ~ScratchFolder() {
        // With an error code a failed removal is ignored; an exception leaving the destructor
        // would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(Path_, ignored);
    }
    // A copy would remove the folder while the other object still uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder, ending in "/".
    const std::string& Path() const { return Path_; }
    std::string operator/(const std::string& name) const { return Path_ + name; }

private:
    std::string Path_;
};

inline void WriteText(const std::string& fileName, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(fileName).parent_path());
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("can not write " + fileName);
}

inline std::string ReadText(const std::string& fileName) {
    // A file that cannot be opened reads as empty text, not as an error.
    std::ifstream in(fileName, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace test
