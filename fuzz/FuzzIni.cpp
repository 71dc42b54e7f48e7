// An options file of any bytes: its text form parsed, built and parsed again
// gives the same sections; loaded from the file, its first 8 values (more
// only repeat the same paths, at the cost of speed), read as each type the
// store knows, are written back under a section of their own, the store saved
// and loaded again, and every value reads back as it was written.
#include "FuzzCommon.h"

#include "base/uDIniFile.h"
#include "base/uEscape.h"
#include "evaluator/uIniConversions.h"

#include <cmath>

namespace {

bool SameSections(const std::vector<TIniSection>& A, const std::vector<TIniSection>& B) {
    if (A.size() != B.size()) return false;
    for (size_t I = 0; I < A.size(); ++I) {
        if (A[I].Name != B[I].Name || A[I].Keys.size() != B[I].Keys.size()) return false;
        for (size_t K = 0; K < A[I].Keys.size(); ++K)
            if (A[I].Keys[K].Name != B[I].Keys[K].Name || A[I].Keys[K].Value != B[I].Keys[K].Value) return false;
    }
    return true;
}

// The same date and time to the millisecond.
bool SameTime(TDateTime A, TDateTime B) {
    return std::fabs(A - B) <= 0.5001 / 86400000.0 + 1e-15 * std::fabs(B);
}

struct TValues {
    std::string Text;
    std::string Lines;
    int Int = 0;
    S8 Int64 = 0;
    Extended Real = 0;
    bool Flag = false;
    TDateTime When = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const bool Ready = (InstallIniConversions(), true);
    (void)Ready;
    const std::string Input(AsText(Data, Size));
    std::vector<TIniSection> Parsed, Again;
    ParseIniText(Input, Parsed);
    ParseIniText(BuildIniText(Parsed), Again);
    Require(SameSections(Parsed, Again), "the text form reads back");

    const std::string FileName = WriteFuzzFile("Options.ini", Input);
    const std::string Written = FuzzFolder() + "Written.ini";
    std::filesystem::remove(Written);
    std::vector<TValues> Values;
    {
        TDIniFile Ini(FileName);
        Ini.LoadFromFile();
        if (Ini.LoadFailed()) return 0;
        for (const TIniSection& S : Parsed) {
            for (const TStringPair& K : S.Keys) {
                if (Values.size() >= 8) break;
                TValues V;
                V.Text = Ini.ReadString(S.Name, K.Name, "");
                V.Lines = RemoveEscape(V.Text);
                V.Int = Ini.ReadNum(S.Name, K.Name, 0);
                V.Int64 = Ini.ReadNum(S.Name, K.Name, S8(0));
                V.Real = Ini.ReadNum(S.Name, K.Name, Extended(0));
                V.Flag = Ini.ReadBool(S.Name, K.Name, false);
                V.When = Ini.ReadDateTime(S.Name, K.Name, 0);
                Values.push_back(std::move(V));
            }
        }
        for (size_t I = 0; I < Values.size(); ++I) {
            const std::string Key = std::to_string(I);
            TValues& V = Values[I];
            Ini.RWString("Text", Key, V.Text, true);
            Ini.RWMultilineString("Lines", Key, V.Lines, true);
            Ini.WriteNum("Int", Key, V.Int);
            Ini.WriteNum("Int64", Key, V.Int64);
            Ini.WriteNum("Real", Key, V.Real);
            Ini.WriteBool("Flag", Key, V.Flag);
            Ini.WriteDateTime("When", Key, V.When);
        }
        Require(Ini.SaveToFile(Written), "the store is saved");
    }
    TDIniFile Ini(Written);
    Require(Ini.LoadFromFile() && !Ini.LoadFailed(), "the saved store loads");
    for (size_t I = 0; I < Values.size(); ++I) {
        const std::string Key = std::to_string(I);
        const TValues& V = Values[I];
        Require(Ini.ReadString("Text", Key, "?") == V.Text, "a text reads back");
        std::string Lines = "?";
        Ini.RWMultilineString("Lines", Key, Lines, false);
        Require(Lines == V.Lines, "a text of several lines reads back");
        Require(Ini.ReadNum("Int", Key, -1) == V.Int, "an integer reads back");
        Require(Ini.ReadNum("Int64", Key, S8(-1)) == V.Int64, "a 64-bit integer reads back");
        // Reals are written with fixed decimals inside the 64-bit range.
        if (std::fabs(V.Real) < 9e18L) {
            const Extended Real = Ini.ReadNum("Real", Key, Extended(-1));
            Require(std::fabs(Real - V.Real) <= 1e-17L + 1e-15L * std::fabs(V.Real), "a real number reads back");
        }
        Require(Ini.ReadBool("Flag", Key, !V.Flag) == V.Flag, "a flag reads back");
        const TDateTime When = Ini.ReadDateTime("When", Key, 0);
        if (!SameTime(When, V.When))
            std::fprintf(stderr, "'%s': %.17g written as '%s', read as %.17g\n", V.Text.c_str(), V.When,
                         Ini.ReadString("When", Key, "").c_str(), When);
        Require(SameTime(When, V.When), "a date and time reads back");
    }
    return 0;
}
