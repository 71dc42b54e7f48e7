/*
 * Converts text between UTF-8, UTF-16 and four single-byte sets, and upper-cases it by the rules
 * of a locale. On first use BuildTables fills the byte-to-byte table and the decode tables from
 * ICU converters and the substitute rows. ConvertCharset then maps bytes through that table, and
 * goes by way of windows-1250 when one side is UTF-8. Upper-casing reads a per-thread table of the
 * ASCII capitals, made again when ICU's default locale has changed, and leaves text with other
 * characters to ICU.
 */
#include "base/uCharset.h"

#include "base/uStrings.h"

#include <unicode/locid.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

namespace {

// ASCII substitutes of the bytes 0x80..0xFF of each code page, rows of 16. "same" keeps the byte,
// "sp" is a blank, 0x14 and 0x15 are those control characters.
constexpr const char* SubstituteRows1250[8] = {
    R"(E same ' same " . + + same % S < S T Z Z)", R"(same ' ' " " . - - same t s > s t z z)",
    R"(sp sp sp L o A | 0x15 sp c S < - - R Z)",   R"(~ + sp l ' u 0x14 . sp a s > L sp l z)",
    R"(R A A A A L C C C E E E E I I D)",          R"(D N N O O O O x R U U U U Y T b)",
    R"(r a a a a l c c c e e e e i i d)",          R"(d n n o o o o / r u u u u y t sp)",
};
constexpr const char* SubstituteRows852[8] = {
    R"(C u e a a u c c l e O o i Z A C)", R"(E L l o o L l S s O U T t L x c)",
    R"(a i o u A a Z z E e - z C s < >)", R"(sp sp sp | | A A E S | | + + Z z +)",
    R"(+ + + | - | A a + + = = | = | o)", R"(d D D E d N I I e + + sp sp T U sp)",
    R"(O b O N n n S s R U r U y Y t ')", R"(- sp sp sp sp 0x15 / sp ~ sp sp u R r sp sp)",
};
constexpr const char* SameRow = "same same same same same same same same same same same same same same same same";
constexpr const char* SubstituteRows88592[8] = {
    SameRow,
    SameRow,
    R"(sp A sp L o L S 0x15 sp S S T Z - Z Z)",
    R"(~ a sp l ' l s sp sp s s t z sp z z)",
    SubstituteRows1250[4],
    SubstituteRows1250[5],
    SubstituteRows1250[6],
    SubstituteRows1250[7],
};

// Substitute of byte 0x80 + i, or -1 for "same".
std::array<int, 128> ParseSubstitutes(const char* const (&Rows)[8]) {
    // Starts as zeros, so a row with fewer than 16 tokens would leave its remaining entries at 0;
    // tokens after the sixteenth are not read.
    std::array<int, 128> Result{};
    for (int Row = 0; Row < 8; ++Row) {
        std::istringstream In(Rows[Row]);
        std::string Token;
        for (int Col = 0; Col < 16 && In >> Token; ++Col) {
            // The four words are tested first; of another token only the first character counts.
            int V = Token == "same"   ? -1
                    : Token == "sp"   ? ' '
                    : Token == "0x14" ? 0x14
                    : Token == "0x15" ? 0x15
                                      : Token[0];
            Result[Row * 16 + Col] = V;
        }
    }
    return Result;
}

// Indexed by TCharset, so the order must follow the enum. There is no entry for csUTF8, which must
// not reach OpenConverter.
constexpr const char* IcuNames[4] = {"US-ASCII", "windows-1250", "ibm-852", "ISO-8859-2"};

struct TConverterCloser {
    void operator()(UConverter* C) const { ucnv_close(C); }
};
using TConverter = std::unique_ptr<UConverter, TConverterCloser>;

// Null when ICU cannot open the converter. DecodeTable then leaves its entries at -1, and
// BuildTables falls back on the substitutes.
TConverter OpenConverter(TCharset Set) {
    UErrorCode Status = U_ZERO_ERROR;
    TConverter C(ucnv_open(IcuNames[Set], &Status));
    if (U_FAILURE(Status)) return nullptr;
    return C;
}

// Code point of each byte 0x80..0xFF of a code page (-1 when it has none).
std::array<int, 128> DecodeTable(TCharset Set) {
    std::array<int, 128> Result;
    Result.fill(-1);
    TConverter C = OpenConverter(Set);
    if (!C) return Result;
    for (int B = 0x80; B <= 0xFF; ++B) {
        UErrorCode Status = U_ZERO_ERROR;
        // The STOP callback makes a byte without a character fail, so its entry keeps -1. ICU's
        // default callback would deliver a replacement character instead, which would pass for a
        // real mapping.
        ucnv_setToUCallBack(C.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &Status);
        char In = static_cast<char>(B);
        UChar Out[4];
        int32_t N = ucnv_toUChars(C.get(), Out, 4, &In, 1, &Status);
        if (U_SUCCESS(Status) && N == 1) Result[B - 0x80] = Out[0];
        ucnv_reset(C.get());
    }
    return Result;
}

struct TTables {
    TCharsetTable Table{};
    std::array<std::array<int, 128>, 4> Decode{}; // by TCharset (csASCII unused)
};

// An entry is settled in steps: the same set keeps the byte, otherwise the target's byte for the
// same code point is taken, and otherwise the substitute of the source byte. For the csASCII
// target the code point search is left out, since that set has nothing at 0x80 and above.
TTables BuildTables() {
    TTables T;
    for (int S = csWindows1250; S <= csISO8859_2; ++S) T.Decode[S] = DecodeTable(static_cast<TCharset>(S));
    const std::array<int, 128> Substitutes[4] = {{},
                                                 ParseSubstitutes(SubstituteRows1250),
                                                 ParseSubstitutes(SubstituteRows852),
                                                 ParseSubstitutes(SubstituteRows88592)};
    for (int Target = csASCII; Target <= csISO8859_2; ++Target) {
        for (int Source = csWindows1250; Source <= csISO8859_2; ++Source) {
            for (int B = 0x80; B <= 0xFF; ++B) {
                int Out = -1;
                if (Target == Source) {
                    Out = B;
                } else if (Target != csASCII) {
                    // A Code of -1 skips the search; without that test, a byte with no character
                    // in the source would match a byte with none in the target.
                    const int Code = T.Decode[Source][B - 0x80];
                    for (int C = 0x80; C <= 0xFF && Code >= 0 && Out < 0; ++C)
                        if (T.Decode[Target][C - 0x80] == Code) Out = C;
                    if (Out < 0 && Source == csWindows1250 && Target == csIBM852 && (B == 0x86 || B == 0x87))
                        Out = 0xC5; // dagger and double dagger as the box-drawing cross
                }
                if (Out < 0) {
                    const int Sub = Substitutes[Source][B - 0x80];
                    // A substitute of "same" keeps the byte, so even text converted to csASCII can
                    // still hold bytes of 0x80 and above.
                    Out = Sub < 0 ? B : Sub;
                }
                // For example, target csIBM852 (2), source csWindows1250 (1) and byte 0x86 (134)
                // give 2 * 384 + 0 * 128 + 6 = 774. The last entry is 3 * 384 + 2 * 128 + 127 =
                // 1535.
                T.Table[Target * 384 + (Source - 1) * 128 + (B - 128)] = static_cast<U1>(Out);
            }
        }
    }
    return T;
}

// Built at the first call; the language lets one thread initialise the static while others wait
// for it.
const TTables& Tables() {
    static const TTables T = BuildTables();
    return T;
}

// A source declared as csASCII is read as the library's 8-bit system set.
TCharset TableSource(TCharset Set) {
    return Set == csASCII ? csWindows1250 : Set;
}

// Neither set may be csUTF8: as a target it would index from 4 * 384 = 1536, just past the table.
// The sets are compared after TableSource, so csASCII to csWindows1250 leaves the text as it is.
void ApplyTable(std::string& Text, TCharset From, TCharset To) {
    From = TableSource(From);
    if (From == To) return;
    const TCharsetTable& Table = Tables().Table;
    for (char& C : Text) {
        const U1 B = static_cast<U1>(C);
        if (B >= 0x80) C = static_cast<char>(Table[To * 384 + (From - 1) * 128 + (B - 128)]);
    }
}

// Puts the code point out in groups of six bits behind a lead byte: U+010D gives 0xC0 | 4 and 0x80
// | 0x0D, the bytes C4 8D. It does not check for surrogates, so callers replace lone ones first.
void AppendUtf8(std::string& Out, char32_t C) {
    if (C < 0x80) {
        Out += static_cast<char>(C);
    } else if (C < 0x800) {
        Out += static_cast<char>(0xC0 | (C >> 6));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        Out += static_cast<char>(0xE0 | (C >> 12));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (C >> 18));
        Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    }
}

// Searches the 128 decoded characters for each non-ASCII one, so the cost is up to 128 comparisons
// per character.
std::string Utf8To1250(std::string_view Text) {
    const std::u16string Wide = Utf8ToUnicode(Text);
    const auto& Decode = Tables().Decode[csWindows1250];
    std::string Out;
    Out.reserve(Text.size());
    for (std::size_t I = 0; I < Wide.size(); ++I) {
        const char16_t C = Wide[I];
        if (C < 0x80) {
            Out += static_cast<char>(C);
            continue;
        }
        int Byte = -1;
        for (int B = 0; B < 128 && Byte < 0; ++B)
            if (Decode[B] == C) Byte = 0x80 + B;
        // A surrogate pair is one character: its second half is skipped, so the pair gives one "?"
        // and not two.
        if (C >= 0xD800 && C <= 0xDBFF && I + 1 < Wide.size() && Wide[I + 1] >= 0xDC00 && Wide[I + 1] <= 0xDFFF) ++I;
        Out += Byte < 0 ? '?' : static_cast<char>(Byte);
    }
    return Out;
}

std::string Utf8From1250(std::string_view Text) {
    const auto& Decode = Tables().Decode[csWindows1250];
    std::string Out;
    // Only a first guess at the size: a character such as the euro sign takes three bytes, and the
    // string then grows.
    Out.reserve(Text.size() * 2);
    for (char Ch : Text) {
        const U1 B = static_cast<U1>(Ch);
        if (B < 0x80)
            Out += Ch;
        else
            AppendUtf8(Out, Decode[B - 0x80] < 0 ? char32_t(0xFFFD) : static_cast<char32_t>(Decode[B - 0x80]));
    }
    return Out;
}

} // namespace

const TCharsetTable& CharsetTable() {
    return Tables().Table;
}

std::u16string Utf8ToUnicode(std::string_view Text) {
    return Utf8ToUtf16(Text);
}

std::string UnicodeToUtf8(std::u16string_view Text) {
    std::string Out;
    // Enough for every input: one unit takes at most three bytes, and a surrogate pair takes four
    // for its two units.
    Out.reserve(Text.size() * 3);
    for (std::size_t I = 0; I < Text.size(); ++I) {
        char32_t C = Text[I];
        if (C >= 0xD800 && C <= 0xDBFF) {
            if (I + 1 < Text.size() && Text[I + 1] >= 0xDC00 && Text[I + 1] <= 0xDFFF) {
                // Each half carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                C = 0x10000 + ((C - 0xD800) << 10) + (Text[I + 1] - 0xDC00);
                ++I;
            } else {
                C = 0xFFFD;
            }
        } else if (C >= 0xDC00 && C <= 0xDFFF) {
            C = 0xFFFD;
        }
        AppendUtf8(Out, C);
    }
    return Out;
}

void ConvertCharset(std::string& Text, TCharset From, TCharset To) {
    if (From == To) return;
    if (From == csUTF8) {
        // Characters that windows-1250 lacks are already "?" after this step, even if the target
        // set has them.
        Text = Utf8To1250(Text);
        if (To != csWindows1250) ApplyTable(Text, csWindows1250, To);
    } else if (To == csUTF8) {
        // Brings the text to windows-1250 first, the only set Utf8From1250 decodes. This does
        // nothing when From is csASCII or csWindows1250.
        ApplyTable(Text, From, csWindows1250);
        Text = Utf8From1250(Text);
    } else {
        ApplyTable(Text, From, To);
    }
}

std::string ConvertCharsetCopy(std::string_view Text, TCharset From, TCharset To) {
    std::string Result(Text);
    ConvertCharset(Result, From, To);
    return Result;
}

namespace {

void IcuUpper(std::string& Text, const icu::Locale& Locale) {
    icu::UnicodeString U =
        icu::UnicodeString::fromUTF8(icu::StringPiece(Text.data(), static_cast<int32_t>(Text.size())));
    U.toUpper(Locale);
    // U holds its own copy of the text by now. The clearing is needed because toUTF8String
    // appends.
    Text.clear();
    U.toUTF8String(Text);
}

} // namespace

// Upper case of the ASCII characters in a locale. ASCII casing depends on no
// neighbour, so an ASCII text maps character by character: byte by byte where
// each capital is one ASCII character, else through the capitals' UTF-8 forms
// (where "i" becomes a dotted capital I).
struct TCaseTable {
    std::string Name;
    icu::Locale Locale;
    bool Ready = false;
    // Each ASCII character has a capital that is one ASCII character. Only then may Upper be used
    // for mapping; otherwise Capital holds the full forms.
    bool Simple = false;
    // Only a..z change, to A..Z.
    bool Plain = false;
    char Upper[128] = {};
    std::string Capital[128];
};

namespace {

// The table of the default locale, made again when that changed.
const TCaseTable& CaseTable() {
    // One table for each thread, so filling it needs no lock.
    thread_local TCaseTable Table;
    const icu::Locale& Default = icu::Locale::getDefault();
    if (!Table.Ready || Table.Name != Default.getName()) {
        Table.Ready = true;
        Table.Name = Default.getName();
        Table.Locale = Default;
        Table.Simple = true;
        for (int C = 0; C < 128; ++C) {
            icu::UnicodeString U(static_cast<UChar>(C));
            U.toUpper(Default);
            if (U.length() != 1 || U[0] >= 128) Table.Simple = false;
            // In a Turkish locale "i" becomes U+0130, which this cast cuts to 0x30. Simple is
            // false by then, so the entry is not used to map text.
            Table.Upper[C] = static_cast<char>(U.length() == 1 ? U[0] : C);
            Table.Capital[C].clear();
            U.toUTF8String(Table.Capital[C]);
        }
        Table.Plain = Table.Simple;
        for (int C = 0; C < 128; ++C)
            if (Table.Upper[C] != (C >= 'a' && C <= 'z' ? C - 'a' + 'A' : C)) Table.Plain = false;
    }
    return Table;
}

} // namespace

bool IsAscii(std::string_view Text) {
    // Eight bytes at a time: short texts are the common case.
    const char* P = Text.data();
    std::size_t N = Text.size();
    U8 Any = 0;
    for (; N >= 8; P += 8, N -= 8) {
        U8 Word;
        // Copied rather than read through a pointer cast, as the text may start at any alignment.
        std::memcpy(&Word, P, 8);
        Any |= Word;
    }
    // Trailing bytes land in the lowest byte of Any, whose top bit is part of the mask below. An
    // empty text leaves Any at 0 and counts as ASCII.
    for (; N > 0; ++P, --N) Any |= static_cast<unsigned char>(*P);
    return (Any & 0x8080808080808080u) == 0;
}

bool IsAsciiWithoutSmallI(std::string_view Text) {
    return std::all_of(Text.begin(), Text.end(),
                       [](char C) { return static_cast<unsigned char>(C) < 128 && C != 'i'; });
}

void UpperCaseInPlace(std::string& Text) {
    if (IsAsciiWithoutSmallI(Text)) {
        // Every locale upper-cases these letters alike; only "i" differs.
        for (char& C : Text)
            if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
        return;
    }
    TUpperCaser().Apply(Text);
}

// Keeps a pointer into the calling thread's table, so a caser must not be used after that thread
// has ended.
TUpperCaser::TUpperCaser() : FTable(&CaseTable()) {}

const std::string& TUpperCaser::LocaleName() const {
    return FTable->Name;
}

void TUpperCaser::Apply(std::string& Text) const {
    if (!IsAscii(Text)) return IcuUpper(Text, FTable->Locale);
    if (FTable->Simple) {
        // The index stays below 128 because IsAscii was tested above.
        for (char& C : Text) C = FTable->Upper[static_cast<unsigned char>(C)];
        return;
    }
    std::string Out;
    Out.reserve(Text.size() + 8);
    // Capitals may be longer than their letters: "ix" in a Turkish locale becomes the three bytes
    // C4 B0 58.
    for (char C : Text) Out += FTable->Capital[static_cast<unsigned char>(C)];
    Text = std::move(Out);
}

bool TUpperCaser::MapAscii(std::string_view Text, char* To) const {
    const char* From = Text.data();
    const std::size_t Size = Text.size();
    if (!FTable->Plain) {
        if (!FTable->Simple) return false;
        unsigned char Any = 0;
        for (std::size_t I = 0; I < Size; ++I) {
            const auto C = static_cast<unsigned char>(From[I]);
            Any |= C;
            // The mask keeps the index inside the table for bytes of 0x80 and above; what they
            // write is void, as Any then makes the result false.
            To[I] = FTable->Upper[C & 0x7F];
        }
        return Any < 0x80;
    }
    // Eight characters at a time: a byte of a..z has 0x20 cleared. The last
    // word may overlap the one before; it maps the same bytes alike.
    constexpr U8 Ones = 0x0101010101010101u, Highs = 0x8080808080808080u;
    auto Word = [&](std::size_t At, U8& Any) {
        U8 W;
        std::memcpy(&W, From + At, 8);
        Any |= W;
        // With the top bits cleared, a byte's largest sum is 0x7F + 0x1F = 0x9E, so no carry runs
        // into the next byte.
        const U8 Low = W & ~Highs;
        // The first sum sets the top bit from "a" up, the second only above "z". For "b", 0x62 +
        // 0x1F = 0x81 and 0x62 + 0x05 = 0x67, so 0x80 remains, becomes 0x20 and turns 0x62 into
        // 0x42. For "{", 0x7B + 0x05 = 0x80 rules the byte out.
        W ^= ((Low + (0x80 - 'a') * Ones) & ~(Low + (0x80 - 'z' - 1) * Ones) & ~W & Highs) >> 2;
        std::memcpy(To + At, &W, 8);
    };
    U8 Any = 0;
    if (Size >= 8) {
        for (std::size_t At = 0; At + 8 <= Size; At += 8) Word(At, Any);
        // With 11 characters the words start at 0 and 3, so bytes 3 to 7 are mapped twice from the
        // same source.
        if (Size % 8 != 0) Word(Size - 8, Any);
        return (Any & Highs) == 0;
    }
    for (std::size_t I = 0; I < Size; ++I) {
        const auto C = static_cast<unsigned char>(From[I]);
        Any |= C;
        // A character below "a" wraps to a large unsigned number, so one comparison tests both
        // ends of the range.
        To[I] = static_cast<char>(static_cast<unsigned>(C - 'a') < 26u ? C - 0x20 : C);
    }
    return Any < 0x80;
}

// Once the table is chosen, only a non-ASCII text gives false, which Assign relies on to hand such
// a text to ICU.
bool TUpperCaser::AssignAscii(std::string_view Text, std::string& Out) const {
    if (FTable->Simple) {
        Out.resize(Text.size());
        return MapAscii(Text, Out.data());
    }
    if (!IsAscii(Text)) return false;
    Out.clear();
    for (char C : Text) Out += FTable->Capital[static_cast<unsigned char>(C)];
    return true;
}

// Text must not be a view into Out, because AssignAscii resizes or clears Out before it has read
// all of Text.
void TUpperCaser::Assign(std::string_view Text, std::string& Out) const {
    if (AssignAscii(Text, Out)) return;
    Out.assign(Text);
    IcuUpper(Out, FTable->Locale);
}

std::string UpperCaseText(std::string_view Text) {
    std::string Out(Text);
    UpperCaseInPlace(Out);
    return Out;
}
