/*
 * Finds a section of an ELF file by name and copies its bytes out. ReadElfSection checks the
 * identification bytes, which set the width and byte order that Reader uses from then on, then
 * locates the section header table and the name table, and walks the headers until a name matches.
 * File access goes through Reader, which refuses ranges outside the size taken when the file was
 * opened. The order matters: the table's bounds are settled before header positions are computed
 * by multiplication.
 */
#include "platform/os/ElfSection.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/FaultPoints.h"

namespace platform {

namespace {

// Such a section takes up no bytes in the file, so its offset and size describe nothing that could
// be read.
constexpr std::uint32_t SectionTypeNoBits = 8;
constexpr std::uint32_t ExtendedIndex = 0xFFFF;
// Far beyond any real program; bounds the work on a hostile file.
constexpr std::uint64_t MaxSections = 1u << 20;

class Reader {
public:
    Reader(int Fd, std::uint64_t Size) : Fd_(Fd), Size_(Size) {}
    bool Wide = false;
    bool BigEndian = false;

    // Reads Count bytes at Offset, only when they lie inside the file.
    bool Read(std::uint64_t Offset, void* Into, std::uint64_t Count) const {
        // Compares with the space left instead of adding, as Offset + Count could wrap around.
        // With a size of 100, 20 bytes at 90 are refused because only 10 remain.
        if (Offset > Size_ || Count > Size_ - Offset) return false;
        auto* Out = static_cast<unsigned char*>(Into);
        while (Count > 0) {
            ssize_t Got = ::pread(Fd_, Out, Count, static_cast<off_t>(Offset));
            if (Got < 0 && errno == EINTR) continue;
            // Zero means the file ended early, for instance because it shrank after its size was
            // taken; going on would loop forever.
            if (Got <= 0) return false;
            Out += Got;
            Offset += static_cast<std::uint64_t>(Got);
            Count -= static_cast<std::uint64_t>(Got);
        }
        return true;
    }
    // Bytes must be at most 8, the size of Raw. The most significant byte is taken first: the
    // little-endian bytes 34 12 (hex) are read from index 1 down to 0, giving 0x12 and then
    // 0x1234.
    bool Unsigned(std::uint64_t Offset, unsigned Bytes, std::uint64_t& Value) const {
        unsigned char Raw[8];
        if (!Read(Offset, Raw, Bytes)) return false;
        Value = 0;
        for (unsigned I = 0; I < Bytes; ++I) {
            unsigned K = BigEndian ? I : Bytes - 1 - I;
            Value = (Value << 8) | Raw[K];
        }
        return true;
    }
    std::uint64_t Size() const { return Size_; }

private:
    int Fd_;
    std::uint64_t Size_;
};

struct SectionHeader {
    std::uint64_t Name = 0, Type = 0, Offset = 0, Size = 0, Link = 0;
};

// Fields have other positions and widths in the 64-bit layout. At itself is read first, so a
// position outside the file fails before the later offsets matter.
bool ReadSectionHeader(const Reader& R, std::uint64_t At, SectionHeader& H) {
    if (R.Wide)
        return R.Unsigned(At + 0, 4, H.Name) && R.Unsigned(At + 4, 4, H.Type) && R.Unsigned(At + 24, 8, H.Offset) &&
               R.Unsigned(At + 32, 8, H.Size) && R.Unsigned(At + 40, 4, H.Link);
    return R.Unsigned(At + 0, 4, H.Name) && R.Unsigned(At + 4, 4, H.Type) && R.Unsigned(At + 16, 4, H.Offset) &&
           R.Unsigned(At + 20, 4, H.Size) && R.Unsigned(At + 24, 4, H.Link);
}

// Offset and size of a section's bytes, checked against the file.
bool Contents(const Reader& R, const SectionHeader& H) {
    return H.Type != SectionTypeNoBits && H.Offset <= R.Size() && H.Size <= R.Size() - H.Offset;
}

class FileCloser {
public:
    explicit FileCloser(int Fd) : Fd_(Fd) {}
    ~FileCloser() {
        if (Fd_ >= 0) ::close(Fd_);
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    int Fd_;
};

} // namespace

ElfSectionResult ReadElfSection(const std::string& Path, const std::string& SectionName,
                                std::vector<unsigned char>& Data, std::size_t MaxSize) {
    Data.clear();
    if (CheckFault(TFaultOp::ReadSection, Path)) return ElfSectionResult::ReadError;
    // O_NONBLOCK keeps the open from hanging on a named pipe without a writer; the file type is
    // checked only afterwards, on the open descriptor.
    int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (Fd < 0) return ElfSectionResult::ReadError;
    FileCloser Closer(Fd);
    struct stat Info;
    if (::fstat(Fd, &Info) != 0) return ElfSectionResult::ReadError;
    if (!S_ISREG(Info.st_mode)) return ElfSectionResult::NotElf;
    Reader R(Fd, static_cast<std::uint64_t>(Info.st_size));

    unsigned char Ident[16];
    if (!R.Read(0, Ident, sizeof(Ident)) || std::memcmp(Ident,
                                                        "\x7F"
                                                        "ELF",
                                                        4) != 0)
        return ElfSectionResult::NotElf;
    if ((Ident[4] != 1 && Ident[4] != 2) || (Ident[5] != 1 && Ident[5] != 2)) return ElfSectionResult::Malformed;
    R.Wide = Ident[4] == 2;
    R.BigEndian = Ident[5] == 2;

    std::uint64_t TableOffset = 0, EntrySize = 0, Count = 0, NamesIndex = 0;
    bool HeaderRead = R.Wide ? R.Unsigned(0x28, 8, TableOffset) && R.Unsigned(0x3A, 2, EntrySize) &&
                                   R.Unsigned(0x3C, 2, Count) && R.Unsigned(0x3E, 2, NamesIndex)
                             : R.Unsigned(0x20, 4, TableOffset) && R.Unsigned(0x2E, 2, EntrySize) &&
                                   R.Unsigned(0x30, 2, Count) && R.Unsigned(0x32, 2, NamesIndex);
    if (!HeaderRead) return ElfSectionResult::Malformed;
    if (TableOffset == 0) return ElfSectionResult::NoSection;
    const std::uint64_t MinEntry = R.Wide ? 64 : 40;
    // A larger entry is accepted, and EntrySize stays the stride between headers; a smaller one
    // would make neighbouring headers overlap. It also rules out a division by zero below.
    if (EntrySize < MinEntry) return ElfSectionResult::Malformed;

    // Large files keep the real count and name index in the first section header.
    if (Count == 0 || NamesIndex == ExtendedIndex) {
        SectionHeader First;
        if (!ReadSectionHeader(R, TableOffset, First)) return ElfSectionResult::Malformed;
        if (Count == 0) Count = First.Size;
        if (NamesIndex == ExtendedIndex) NamesIndex = First.Link;
    }
    if (Count == 0) return ElfSectionResult::NoSection;
    if (Count > MaxSections || NamesIndex >= Count) return ElfSectionResult::Malformed;
    // Dividing avoids an overflow of Count * EntrySize. With 400 bytes left after TableOffset and
    // entries of 64, at most 6 headers fit. From here on, each index below Count gives a header
    // inside the file.
    if (TableOffset > R.Size() || Count > (R.Size() - TableOffset) / EntrySize) return ElfSectionResult::Malformed;

    SectionHeader Names;
    if (!ReadSectionHeader(R, TableOffset + NamesIndex * EntrySize, Names) || !Contents(R, Names))
        return ElfSectionResult::Malformed;

    std::vector<char> Wanted(SectionName.begin(), SectionName.end());
    // The NUL takes part in the comparison, so a search for ".text" does not match ".text.hot".
    Wanted.push_back('\0');
    std::vector<char> Candidate(Wanted.size());
    for (std::uint64_t I = 0; I < Count; ++I) {
        SectionHeader H;
        if (!ReadSectionHeader(R, TableOffset + I * EntrySize, H)) return ElfSectionResult::Malformed;
        // The name with its terminating NUL must lie inside the name table.
        if (H.Name >= Names.Size || Wanted.size() > Names.Size - H.Name) continue;
        if (!R.Read(Names.Offset + H.Name, Candidate.data(), Candidate.size())) return ElfSectionResult::Malformed;
        if (std::memcmp(Candidate.data(), Wanted.data(), Wanted.size()) != 0) continue;
        // The first section with the name decides. One without bytes in the file or larger than
        // MaxSize ends the search as malformed, before any memory is reserved for it.
        if (!Contents(R, H) || H.Size > MaxSize) return ElfSectionResult::Malformed;
        Data.resize(static_cast<std::size_t>(H.Size));
        // An empty section counts as found, with Data empty. After a failed read Data is cleared,
        // so the caller never gets partly filled bytes.
        if (!Data.empty() && !R.Read(H.Offset, Data.data(), H.Size)) {
            Data.clear();
            return ElfSectionResult::ReadError;
        }
        return ElfSectionResult::Found;
    }
    return ElfSectionResult::NoSection;
}

} // namespace platform
