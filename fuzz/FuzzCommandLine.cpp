// An argument vector of any bytes (NUL separates the arguments; the first is
// the program): joined into one command line and read back against the
// registered parameters, it gives the handlers the same calls as the
// arguments themselves, one by one.
#include "FuzzCommon.h"

#include "base/uParams.h"

#include <utility>

namespace {

std::vector<std::pair<int, std::string>>& Calls() {
    static std::vector<std::pair<int, std::string>> C;
    return C;
}

void Register() {
    UnregisterAllParams();
    const char* Names[] = {"AutoUpdate", "Log", "Minimized", "Exit", "--number", "--file"};
    for (int I = 0; I < int(std::size(Names)); ++I)
        RegisterParam(Names[I], "", [I](const std::string& Value) { Calls().emplace_back(I, Value); });
}

// The argument as the reader finds it in the joined line.
std::string AsJoined(const std::string& Arg) {
    const char* Argv[] = {"p", Arg.c_str()};
    return JoinCommandLine(2, Argv).substr(2);
}

size_t CharacterCount(const std::string& Text) {
    size_t N = 0;
    for (char C : Text) N += (static_cast<unsigned char>(C) & 0xC0) != 0x80;
    return N;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size > 4096) return 0;
    static const bool Ready = (Register(), true);
    (void)Ready;
    const std::string Input(AsText(Data, Size));
    std::vector<std::string> Args;
    for (size_t Start = 0;;) {
        const size_t End = std::min(Input.find('\0', Start), Input.size());
        Args.push_back(Input.substr(Start, End - Start));
        if (End == Input.size()) break;
        Start = End + 1;
    }
    std::vector<const char*> Argv;
    for (const std::string& A : Args) Argv.push_back(A.c_str());

    Calls().clear();
    for (size_t I = 1; I < Args.size(); ++I) {
        const std::string Joined = AsJoined(Args[I]);
        if (CharacterCount(Joined) >= 2) ProcessParam(Joined);
    }
    const auto OneByOne = Calls();
    Calls().clear();
    ReadCommandLine(JoinCommandLine(int(Argv.size()), Argv.data()));
    Require(Calls() == OneByOne, "the joined command line reads back as its arguments");
    return 0;
}
