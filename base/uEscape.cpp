/*
 * Turns control characters, backslashes and, on request, non-ASCII characters or invalid bytes
 * into backslash sequences, and turns such sequences back into text. The encoders share one table
 * of short forms; AddByteEscape walks the text one UTF-8 sequence at a time, copies valid
 * multi-byte ones and hands single ASCII bytes to AddEscape. The decoder sends its output through
 * a small writer that joins surrogate halves. Nothing is kept between calls.
 */
#include "base/uEscape.h"

#include "base/uCharset.h"
#include "base/uStrings.h"

#include <cstdio>

namespace {

// Null means that the character has no short form; the caller then decides between copying it and
// a numeric escape.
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
        // A raw byte cannot complete a pair, so a waiting surrogate is settled first and the
        // output keeps the order of the input.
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

// Pos must lie inside Text. The narrowed range of the second byte rejects overlong forms,
// surrogates and values above U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view Text, std::size_t Pos) {
    const auto At = [&](std::size_t I) { return static_cast<U1>(Text[I]); };
    const U1 B = At(Pos);
    if (B < 0x80) return 1;
    std::size_t Length = 0;
    U1 Low = 0x80, High = 0xBF; // the range of the second byte
    if (B >= 0xC2 && B <= 0xDF)
        Length = 2;
    else if (B >= 0xE0 && B <= 0xEF) {
        Length = 3;
        if (B == 0xE0) Low = 0xA0;
        if (B == 0xED) High = 0x9F; // no surrogates
    } else if (B >= 0xF0 && B <= 0xF4) {
        Length = 4;
        if (B == 0xF0) Low = 0x90;
        if (B == 0xF4) High = 0x8F;
    } else
        return 0;
    // A sequence cut off by the end of the text is invalid; testing this first keeps the reads
    // below inside Text.
    if (Pos + Length > Text.size()) return 0;
    if (At(Pos + 1) < Low || At(Pos + 1) > High) return 0;
    for (std::size_t I = 2; I < Length; ++I)
        if (At(Pos + I) < 0x80 || At(Pos + I) > 0xBF) return 0;
    return Length;
}

std::string AddByteEscape(std::string_view Text) {
    std::string Out;
    Out.reserve(Text.size() + Text.size() / 8);
    std::size_t I = 0;
    while (I < Text.size()) {
        const std::size_t Length = Utf8SequenceLength(Text, I);
        // Just one byte is escaped before the scan starts afresh, so E2 82 41 becomes \xE2\x82A.
        // Reading back takes at most two hex digits, which leaves the A as a letter.
        if (Length == 0) {
            char B[8];
            std::snprintf(B, sizeof B, "\\x%02X", static_cast<unsigned>(static_cast<U1>(Text[I])));
            Out += B;
            ++I;
        } else if (Length > 1) {
            Out.append(Text.substr(I, Length));
            I += Length;
        } else {
            Out += AddEscape(Text.substr(I, 1), true);
            ++I;
        }
    }
    return Out;
}

std::string RemoveByteEscape(std::string_view Text) {
    return RemoveEscape(Text, true);
}

std::string RemoveEscape(std::string_view Text, bool HexBytes) {
    std::string Out;
    Out.reserve(Text.size());
    {
        // The writer lives in a block of its own because its destructor may still append U+FFFD to
        // Out, which has to happen before Out is returned.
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
            case 'x':
                if (HexBytes)
                    W.Byte(static_cast<char>(Digits(16, 2, 0, 0)));
                else
                    W.Unit(static_cast<char16_t>(Digits(16, 2, 0, 0)));
                break;
            case 'u':
            case 'U': W.Unit(static_cast<char16_t>(Digits(16, 4, 0, 0))); break;
            default:
                // E is itself the first digit, so at most two more follow. The remainder keeps the
                // value in one byte: \777 is 511 and gives 255.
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
