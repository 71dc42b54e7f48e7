// The version block of an installed program, which comes out of a downloaded
// package and is read before the program ever runs. An input that starts like
// an ELF file is the program file itself; any other input is the block's
// bytes, put into a small well-formed ELF file so that the block parser sees
// it. The program's local version is reloaded from the file, and the values
// read, written into a block of their own, read back the same.
#include "FuzzCommon.h"

#include "base/uProjectInfo.h"
#include "renovo/uCore.h"

#include <cstring>

namespace {

void Put(std::string& Bytes, size_t At, uint64_t Value, int Count) {
    for (int I = 0; I < Count; ++I) Bytes[At + I] = static_cast<char>(Value >> (8 * I));
}

// A 64-bit little-endian ELF file of three sections: none, the block, the names.
std::string ProgramWithBlock(std::string_view Block) {
    const std::string_view Names("\0.verinfo\0.shstrtab\0", 20);
    const size_t BlockAt = 64, NamesAt = BlockAt + Block.size();
    const size_t TableAt = (NamesAt + Names.size() + 7) / 8 * 8;
    std::string Bytes(TableAt + 3 * 64, '\0');
    std::memcpy(Bytes.data(),
                "\x7F"
                "ELF\x02\x01\x01",
                7);
    Put(Bytes, 0x28, TableAt, 8);
    Put(Bytes, 0x3A, 64, 2); // entry size
    Put(Bytes, 0x3C, 3, 2);  // section count
    Put(Bytes, 0x3E, 2, 2);  // index of the names
    Bytes.replace(BlockAt, Block.size(), Block);
    Bytes.replace(NamesAt, Names.size(), Names);
    const auto Section = [&](int Index, uint32_t Name, uint32_t Type, size_t Offset, size_t Size) {
        const size_t At = TableAt + 64 * size_t(Index);
        Put(Bytes, At, Name, 4);
        Put(Bytes, At + 4, Type, 4);
        Put(Bytes, At + 24, Offset, 8);
        Put(Bytes, At + 32, Size, 8);
    };
    Section(1, 1, 1, BlockAt, Block.size());
    Section(2, 10, 3, NamesAt, Names.size());
    return Bytes;
}

using TValues = std::array<std::string, ProjectInfoNameCount>;

TValues Read(const std::string& FileName) {
    const TProjectInfo Info(FileName);
    TValues Values;
    for (int I = 0; I < ProjectInfoNameCount; ++I) Values[I] = Info.GetProjectInfo(TProjectInfoName(I));
    return Values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string_view Input = AsText(Data, Size);
    const std::string Program = WriteFuzzFile("program", Input.starts_with("\x7F"
                                                                           "ELF")
                                                             ? std::string(Input)
                                                             : ProgramWithBlock(Input));
    TMyApplication Application;
    Application.ExeFileName = Program;
    ReloadLocalVersion(Application);
    Require(!Application.InternalName.empty(), "an application has an internal name");

    const TValues Values = Read(Program);
    std::string Block("VERSIONBLOCK", 13);
    for (int I = 0; I < ProjectInfoNameCount; ++I)
        if (!Values[I].empty()) {
            Block += "StringFileInfo/" + std::string(DefaultLanguageBlock) + "/" + ProjectInfoKeyNames()[I];
            Block += '\0';
            Block += Values[I];
            Block += '\0';
        }
    Require(Read(WriteFuzzFile("again", ProgramWithBlock(Block))) == Values, "the values read back the same");
    return 0;
}
