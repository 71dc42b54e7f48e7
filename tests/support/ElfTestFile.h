#pragma once

// Builds small ELF files in memory, so tests can feed the section reader valid and damaged input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace elftest {

struct Section {
    std::string Name;
    std::string Data;
    std::uint32_t Type = 1; // program data; 8 is a section without file bytes
};

struct File {
    std::string Bytes;
    bool Wide = true;
    bool BigEndian = false;
    std::size_t TableOffset = 0;
    std::size_t EntrySize = 0;
    // Section header of Sections[i] is entry i + 1 (entry 0 is the null section, the last one the
    // name table).
    std::size_t HeaderOffset(std::size_t Entry) const { return TableOffset + Entry * EntrySize; }

    void Put(std::size_t At, std::uint64_t Value, unsigned Size) {
        for (unsigned I = 0; I < Size; ++I) {
            unsigned Shift = 8 * (BigEndian ? Size - 1 - I : I);
            Bytes[At + I] = static_cast<char>((Value >> Shift) & 0xFF);
        }
    }
    // Fields of the file header and of a section header, by their place in the wide or narrow form.
    void SetTableOffset(std::uint64_t V) { Wide ? Put(0x28, V, 8) : Put(0x20, V, 4); }
    void SetEntrySize(std::uint64_t V) { Put(Wide ? 0x3A : 0x2E, V, 2); }
    void SetCount(std::uint64_t V) { Put(Wide ? 0x3C : 0x30, V, 2); }
    void SetNamesIndex(std::uint64_t V) { Put(Wide ? 0x3E : 0x32, V, 2); }
    void SetSectionName(std::size_t Entry, std::uint64_t V) { Put(HeaderOffset(Entry), V, 4); }
    void SetSectionOffset(std::size_t Entry, std::uint64_t V) {
        Wide ? Put(HeaderOffset(Entry) + 24, V, 8) : Put(HeaderOffset(Entry) + 16, V, 4);
    }
    void SetSectionSize(std::size_t Entry, std::uint64_t V) {
        Wide ? Put(HeaderOffset(Entry) + 32, V, 8) : Put(HeaderOffset(Entry) + 20, V, 4);
    }
    void SetSectionType(std::size_t Entry, std::uint64_t V) { Put(HeaderOffset(Entry) + 4, V, 4); }
};

inline File Build(const std::vector<Section>& Sections, bool Wide = true, bool BigEndian = false) {
    File F;
    F.Wide = Wide;
    F.BigEndian = BigEndian;
    const std::size_t HeaderSize = Wide ? 64 : 52;
    F.EntrySize = Wide ? 64 : 40;
    F.Bytes.assign(HeaderSize, '\0');
    F.Bytes[0] = 0x7F;
    F.Bytes[1] = 'E';
    F.Bytes[2] = 'L';
    F.Bytes[3] = 'F';
    F.Bytes[4] = Wide ? 2 : 1;
    F.Bytes[5] = BigEndian ? 2 : 1;
    F.Bytes[6] = 1;

    std::string Names(1, '\0');
    std::vector<std::size_t> NameAt, DataAt;
    for (const Section& S : Sections) {
        NameAt.push_back(Names.size());
        Names += S.Name;
        Names += '\0';
        DataAt.push_back(F.Bytes.size());
        F.Bytes += S.Data;
    }
    const std::size_t NamesNameAt = Names.size();
    Names += ".shstrtab";
    Names += '\0';
    const std::size_t NamesAt = F.Bytes.size();
    F.Bytes += Names;
    while (F.Bytes.size() % 8) F.Bytes += '\0';
    F.TableOffset = F.Bytes.size();
    const std::size_t Count = Sections.size() + 2;
    F.Bytes.append(Count * F.EntrySize, '\0');

    F.SetTableOffset(F.TableOffset);
    F.SetEntrySize(F.EntrySize);
    F.SetCount(Count);
    F.SetNamesIndex(Count - 1);
    for (std::size_t I = 0; I < Sections.size(); ++I) {
        F.SetSectionName(I + 1, NameAt[I]);
        F.SetSectionType(I + 1, Sections[I].Type);
        F.SetSectionOffset(I + 1, DataAt[I]);
        F.SetSectionSize(I + 1, Sections[I].Data.size());
    }
    F.SetSectionName(Count - 1, NamesNameAt);
    F.SetSectionType(Count - 1, 3);
    F.SetSectionOffset(Count - 1, NamesAt);
    F.SetSectionSize(Count - 1, Names.size());
    return F;
}

} // namespace elftest
