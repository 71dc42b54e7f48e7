#include "base/uEscape.h"

#include "base/uCharset.h"
#include "base/uStrings.h"

#include <cstdio>

namespace {

const char* ControlEscape(unsigned C) {
    switch (C) {
    case 7: return "\\a";
    case 8: return "\\b";
    case 9: return "\\t";
    case 10: return "\\n";
    case 11: return "\\v";
    case 12: return "\\f";
    case 13: return "\\r";
    case 27: return "\\e";
    case '\\': return "\\\\";
    default: return nullptr;
    }
}

// Collects UTF-16 code units as UTF-8, pairing surrogates; a lone surrogate becomes U+FFFD.
class TUnitWriter {
public:
    explicit TUnitWriter(std::string& Out) : FOut(Out) {}
    ~TUnitWriter() { FlushPending(); }
    void Unit(char16_t C) {
        if (FPending != 0) {
            if (C >= 0xDC00 && C <= 0xDFFF) {
                const char16_t Pair[2] = {FPending, C};
                FPending = 0;
                FOut += UnicodeToUtf8(std::u16string_view(Pair, 2));
                return;
            }
            FlushPending();
        }
        if (C >= 0xD800 && C <= 0xDBFF) {
            FPending = C;
            return;
        }
        FOut += UnicodeToUtf8(std::u16string_view(&C, 1));
    }
    void Byte(char B) {
        FlushPending();
        FOut += B;
    }

private:
    void FlushPending() {
        if (FPending == 0) return;
        FPending = 0;
        FOut += "\xEF\xBF\xBD";
    }
    std::string& FOut;
    char16_t FPending = 0;
};

bool IsDigitOfBase(char C, unsigned Base) {
    const bool Alnum = (C >= '0' && C <= '9') || (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
    return Alnum && DigitValues[static_cast<U1>(C)] < Base;
}

} // namespace

std::string AddEscape(std::string_view Text, bool KeepNonAscii) {
    std::string Out;
    Out.reserve(Text.size() + Text.size() / 8);
    if (KeepNonAscii) {
        // Every byte of a multi-byte UTF-8 character is above 127, so working on bytes gives the
        // same result as on UTF-16 code units and keeps even invalid bytes as they are.
        for (char C : Text) {
            if (const char* E = ControlEscape(static_cast<U1>(C)))
                Out += E;
            else if (C == '\0')
                Out += "\\000"; // a NUL would make a settings file binary
            else
                Out += C;
        }
        return Out;
    }
    for (char16_t C : Utf8ToUnicode(Text)) {
        if (const char* E = ControlEscape(C)) {
            Out += E;
        } else if (C >= 32 && C <= 127) {
            Out += static_cast<char>(C);
        } else {
            char B[8];
            if (C > 255)
                std::snprintf(B, sizeof B, "\\u%04X", static_cast<unsigned>(C));
            else
                std::snprintf(B, sizeof B, "\\%03o", static_cast<unsigned>(C));
            Out += B;
        }
    }
    return Out;
}

std::string RemoveEscape(std::string_view Text) {
    std::string Out;
    Out.reserve(Text.size());
    {
        TUnitWriter W(Out);
        const std::size_t N = Text.size();
        std::size_t I = 0;
        while (I < N) {
            const char C = Text[I++];
            if (C != '\\') {
                W.Byte(C);
                continue;
            }
            if (I >= N) break; // a backslash at the very end is dropped
            const char E = Text[I++];
            auto Digits = [&](unsigned Base, int MaxDigits, unsigned Start, int Have) {
                unsigned Value = Start;
                for (int K = Have; K < MaxDigits && I < N && IsDigitOfBase(Text[I], Base); ++K)
                    Value = Value * Base + DigitValues[static_cast<U1>(Text[I++])];
                return Value;
            };
            switch (E) {
            case 'a': W.Unit(7); break;
            case 'b': W.Unit(8); break;
            case 'f': W.Unit(12); break;
            case 'n': W.Unit(10); break;
            case 'r': W.Unit(13); break;
            case 't': W.Unit(9); break;
            case 'v': W.Unit(11); break;
            case 'e':
            case 'E': W.Unit(27); break;
            case 'x': W.Unit(static_cast<char16_t>(Digits(16, 2, 0, 0))); break;
            case 'u':
            case 'U': W.Unit(static_cast<char16_t>(Digits(16, 4, 0, 0))); break;
            default:
                if (E >= '0' && E <= '7')
                    W.Unit(static_cast<char16_t>(Digits(8, 3, unsigned(E - '0'), 1) % 256));
                else
                    W.Byte(E); // "\\", quotes, "?" and any other character give themselves
                break;
            }
        }
    }
    return Out;
}
