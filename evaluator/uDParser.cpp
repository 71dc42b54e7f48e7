/*
 * Turns a UTF-16 text into tokens, the tokens into a tree of calls and numbers, and the tree into
 * a value. ReadInput leaves the current token in InputType, Id, InReal and InInteger; the Node
 * routines look at that one token and read on once they have used it. ReadFA drives the whole
 * path: it drops the previous tree, builds a new one in FTreeMemory, lets EvaluateNode compute it
 * and forces the result into the caller's range. Problems are counted in ProblemCount even without
 * a message list. GiveUp sets FStopped, which the grammar's loops test in order to unwind.
 */
#include "evaluator/uDParser.h"

#include "base/uCharset.h"
#include "base/uFiles.h"
#include "base/uMath.h"
#include "base/uOutputFormat.h"
#include "base/uStrings.h"
#include "evaluator/uNamespace.h"
#include "platform/os/LargeBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

// Indexed by token type when a message names the expected token, so the entries must stand in the
// order of TInput.
const std::array<std::string_view, InputCount> TokenNames = {"Unknown",     "",      "end of input",
                                                             "end of line", "space", "$",
                                                             "%",           "",      "Integer",
                                                             "Real",        "Char",  "string",
                                                             "+",           "-",     "*",
                                                             "/",           "^",     "**",
                                                             "(",           ")",     "[",
                                                             "]",           "{",     "}",
                                                             "<",           ">",     "=",
                                                             ",",           ";",     ".",
                                                             ":",           "!",     "\"",
                                                             "\xC2\xAC",    ":="};

// Indexed by the pm constants, so a new text must go in at the place of its constant. AddMes puts
// its parameters in place of %1 and %2.
const std::array<std::string_view, ParserMessageCount> ParserMessageTexts = {
    "%1",
    "Unit '%1' successfully compiled",
    "Program '%1' successfully compiled",
    "%1",
    "Insert 'Space' before '%1'",
    "Insert 'Space' after '%1'",
    "'Space' to 'Tab' in start of line",
    "'Tab' to 'Space' in middle of line",
    "Remove 'blanks' after %1",
    "Identifier '%1' case mishmash '%2'",
    "Empty command",
    "%1",
    "Variable '%1' is declared but never used in '%2'",
    "Text after final 'END.' - ignored by compiler",
    "Illegal number of parameters (%1)",
    "%1",
    "Unterminated string",
    "Illegal character in input file: '%1'",
    "Identifier expected but '%1' found",
    "Expression expected but '%1' found",
    "string constant expected but identifier '%1' found",
    "',' or ';' expected but identifier '%1' found",
    "',' or ':' expected but identifier '%1' found",
    "'%1' expected but '%2' found",
    "Internal error: %1",
    "Ordinal variable expected but '%1' found",
    "Undeclared identifier '%1'",
    "Missing operator or semicolon",
    "';' expected but '%1' found",
    "Identifier redeclared: '%1",
    "Program or unit '%1' recursively uses itself",
    "':' expected but '%1' found",
    "Statements not allowed in interface part",
    "'begin' expected but '%1' found",
    "Declaration expected but '%1' found",
    "Program identifier '%1' does not match file name",
    "'program' expected but identifier '%1' found",
    "Unit identifier '%1' does not match file name",
    "'unit' expected but identifier '%1' found",
    "'interface' expected but identifier '%1' found",
    "'.' expected but '%1'",
    "Unexpected end of file in comment started on line %1",
    "Statement expected but end of file found",
    "Line too long, unused chars",
    "Previous declaration of '%1' was not marked width then 'overload' directive'",
    "%1",
    "Could not compile used unit '%1'",
    "Could not compile program '%1'",
    "File not found: '%1'",
    "Compilation terminated; too many errors",
    "Compile terminated by user"};

namespace {

// The three kinds of bracket are interchangeable: the grammar asks only whether a token opens or
// closes, so (1+2] reads as 3.
bool IsOpening(TInput I) {
    return I == itLeftParenthesis || I == itLeftSquareBracket || I == itLeftCurlyBracket;
}
bool IsClosing(TInput I) {
    return I == itRightParenthesis || I == itRightSquareBracket || I == itRightCurlyBracket;
}
bool IsNumberToken(TInput I) {
    return I == itInteger || I == itReal;
}

// Folds only the letters a to z of Text, without regard to the locale; Upper must already be in
// capitals. Thus "max" and "Max" both equal "MAX".
bool EqualsUpper(std::u16string_view Text, std::string_view Upper) {
    if (Text.size() != Upper.size()) return false;
    for (size_t I = 0; I < Text.size(); ++I) {
        char16_t C = Text[I];
        if (C >= u'a' && C <= u'z') C = static_cast<char16_t>(C - u'a' + u'A');
        if (C != static_cast<unsigned char>(Upper[I])) return false;
    }
    return true;
}

// The run-time's general form: up to 15 significant digits, the shortest text,
// the locale's decimal separator.
std::string FloatText(Extended Value) {
    if (std::isnan(Value)) return "NAN";
    if (std::isinf(Value)) return Value > 0 ? "INF" : "-INF";
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%.15Lg", Value);
    std::string Text = Buffer;
    const size_t E = Text.find('e');
    if (E != std::string::npos) {
        // 1.5e+20 -> 1.5E20, 1e-07 -> 1E-7
        std::string Mantissa = Text.substr(0, E);
        std::string Exponent = Text.substr(E + 1);
        bool Negative = !Exponent.empty() && Exponent[0] == '-';
        if (!Exponent.empty() && (Exponent[0] == '+' || Exponent[0] == '-')) Exponent.erase(0, 1);
        // Drops leading zeros but keeps the last digit: "07" becomes "7", while for "00" the
        // search finds nothing and the limit of size - 1 leaves "0".
        Exponent.erase(0, std::min(Exponent.find_first_not_of('0'), Exponent.size() - 1));
        Text = Mantissa + "E" + (Negative ? "-" : "") + Exponent;
    }
    const std::string& Sep = FormatSettings().DecimalSeparator;
    const size_t Point = Text.find('.');
    if (Point != std::string::npos && Sep != ".") Text.replace(Point, 1, Sep);
    return Text;
}

std::string RangeText(const std::string& Value, const std::string& Min, const std::string& Max) {
    return "Value " + Value + " out of range " + Min + ".." + Max;
}

bool IsHighSurrogate(char16_t C) {
    return C >= 0xD800 && C <= 0xDBFF;
}
bool IsLowSurrogate(char16_t C) {
    return C >= 0xDC00 && C <= 0xDFFF;
}

// Control characters and lone surrogate halves have no written form: a message
// names them by their code only (a NUL would also end the text where a message
// is passed on as a C string).
bool WrittenByCodeOnly(char32_t Code) {
    return Code < 0x20 || (Code >= 0x7F && Code <= 0x9F) || (Code >= 0xD800 && Code <= 0xDFFF);
}

// "Illegal character in input file: 'C' ($code)", the code in hexadecimal without grouping.
std::string IllegalCharacterText(std::u16string_view Character) {
    char32_t Code = Character.empty() ? 0 : Character[0];
    // Joins the two halves into one code: D83D DE00 gives 10000 + (3D shifted left by 10 bits) +
    // 200, which is 1F600 in hexadecimal.
    if (Character.size() >= 2 && IsHighSurrogate(Character[0]) && IsLowSurrogate(Character[1]))
        Code = 0x10000 + ((Code - 0xD800) << 10) + (Character[1] - 0xDC00);
    std::string Text(ParserMessageTexts[pmIllegalCharacter]);
    ReplaceAll(Text, "%1", WrittenByCodeOnly(Code) ? std::string() : UnicodeToUtf8(Character));
    TNumberBase Hex(16);
    Text += " ($" + Int64ToText(Code, 0, ofIO) + ")";
    return Text;
}

// The decimal digits Digits (an integer; empty for 0) times 10^Exponent, correctly
// rounded to Extended. Where that value lies exactly halfway between two doubles
// while the digits do not, it moves by its last bit towards the digits, so that
// converting it to double rounds once, as a double read directly would: every
// double written in its shortest form reads back as itself.
Extended DecimalValue(std::string_view Digits, S8 Exponent) {
    // Nineteen digits stay below 2^64 (about 1.8e19), so the loop cannot overflow; a twentieth
    // digit could. An empty text passes the loop and gives 0.
    if (Exponent == 0 && Digits.size() <= 19) {
        U8 Whole = 0;
        for (char D : Digits) Whole = Whole * 10 + static_cast<U8>(D - '0');
        return static_cast<Extended>(Whole); // exact
    }
    // Digits and an exponent only: the conversion does not depend on the locale.
    std::string Text = Digits.empty() ? std::string("0") : std::string(Digits);
    // The text is an integer with an exponent and no decimal point: the digits 15 with the
    // exponent -1 become "15e-1".
    Text += 'e';
    Text += std::to_string(Exponent);
    Extended Value = std::strtold(Text.c_str(), nullptr);
    const double Near = static_cast<double>(Value);
    if (std::isfinite(Near) && Value != Near) {
        const double Other = std::nextafter(Near, Value > Near ? HUGE_VAL : -HUGE_VAL);
        // Tests whether Value lies exactly in the middle between Near and the double on its other
        // side. Only there can a second rounding go the wrong way, because the digits' small
        // excess was already lost in the first one.
        if (std::isfinite(Other) && (static_cast<Extended>(Near) + Other) / 2 == Value) {
            // Direct is rounded from the digits themselves, Near from the rounded Value. When they
            // agree there is nothing to mend; when they differ, one step towards Direct takes
            // Value off the middle, and converting it then gives Direct.
            const double Direct = std::strtod(Text.c_str(), nullptr);
            if (Direct != Near) Value = std::nextafter(Value, static_cast<Extended>(Direct));
        }
    }
    return Value;
}

// For the evaluation's stack, as long as the text's terms: large ones in large pages.
template <class T> struct TLargeBlockAllocator {
    using value_type = T;
    static_assert(alignof(T) <= 64);
    TLargeBlockAllocator() = default;
    template <class U> TLargeBlockAllocator(const TLargeBlockAllocator<U>&) noexcept {}
    T* allocate(size_t Count) {
        // Without this test the product below could wrap and a block far too small would be
        // returned for a huge Count.
        if (Count > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        void* Block = platform::AllocateBlock(Count * sizeof(T));
        if (!Block) throw std::bad_alloc();
        return static_cast<T*>(Block);
    }
    void deallocate(T* Block, size_t Count) noexcept { platform::ReleaseBlock(Block, Count * sizeof(T)); }
    // The allocator has no state, so a block taken through one copy may be released through
    // another. The release needs the same byte size as the request, which is why Count is
    // multiplied again there.
    friend bool operator==(const TLargeBlockAllocator&, const TLargeBlockAllocator&) { return true; }
};

// Only the first UTF-16 unit of a separator counts. An empty text gives 0, which ReadDigits takes
// to mean that there is no such separator.
char16_t FirstUnit(std::string_view Text) {
    if (Text.empty()) return 0;
    const std::u16string Units = Utf8ToUtf16(Text);
    return Units.empty() ? char16_t(0) : Units[0];
}

} // namespace

// --- Tree -------------------------------------------------------------------

// The storage is released without running destructors.
static_assert(std::is_trivially_destructible_v<TNode>);

// Hands out memory by moving FNext through the current block; single pieces are never freed, only
// the whole storage by Clear. What is left of a block when a larger piece does not fit stays
// unused.
void* TDParser::TTreeStorage::Allocate(size_t Size, size_t Alignment) {
    // Rounds up to the next multiple of Alignment, which must be a power of two: 0x1003 with an
    // alignment of 8 becomes 0x1008. The second half of the test below catches an address that
    // wrapped in this step.
    uintptr_t At = (FNext + Alignment - 1) & ~(uintptr_t(Alignment) - 1);
    if (At + Size > FEnd || At < FNext) {
        // A short text stays in the small first blocks; a long one gets large
        // blocks at once rather than a run of growing ones in small pages.
        constexpr size_t Sizes[] = {size_t(4) << 10, size_t(64) << 10, platform::LargeBlockSize};
        // The first block has 4 KB, the second 64 KB and later ones the large size. Size +
        // Alignment as the lower limit makes sure that the request still fits after its start has
        // been rounded up.
        const size_t Block = std::max(Sizes[std::min<size_t>(FBlocks.size(), 2)], Size + Alignment);
        // Room in the list is made before the block is taken, so push_back cannot throw and lose a
        // block that nobody would release.
        FBlocks.reserve(FBlocks.size() + 1);
        void* Data = platform::AllocateBlock(Block);
        if (!Data) throw std::bad_alloc();
        FBlocks.push_back({Data, Block});
        FNext = reinterpret_cast<uintptr_t>(Data);
        FEnd = FNext + Block;
        At = (FNext + Alignment - 1) & ~(uintptr_t(Alignment) - 1);
    }
    FNext = At + Size;
    return reinterpret_cast<void*>(At);
}

// Afterwards the nodes, argument arrays and kept names are gone, so no pointer to them may be used
// again. With both bounds at 0 the next Allocate takes a new first block.
void TDParser::TTreeStorage::Clear() {
    for (const TBlock& B : FBlocks) platform::ReleaseBlock(B.Data, B.Size);
    FBlocks.clear();
    FNext = FEnd = 0;
}

// Walks the tree with its own stack instead of recursion, so a sum of very many terms cannot
// exhaust the program's stack. For 1-2-3 the outer call opens the inner one, which collects 1 and
// 2 and leaves -1; the outer call then adds 3 and gives -4. A missing root gives an empty vector.
TVector EvaluateNode(const TNode* Root) {
    if (!Root) return {};
    if (Root->IsNumber()) return NumToVector(Root->Num);
    // One stack of pending argument values shared by all open calls: descending a
    // long chain of first arguments holds no values yet, only its frames.
    // A frame per open call, small and allocated once for the chain of first
    // arguments: that chain is as long as the text's terms.
    struct TFrame {
        const TNode* Node;
        U4 Next;  // the argument to evaluate next
        U4 First; // where this call's values start in Values
    };
    size_t Depth = 1;
    // Follows first arguments only, because a chain such as a+b+c nests on that side. Nesting in
    // other arguments may go deeper than this count; the stack then grows.
    for (const TNode* N = Root; !N->Args.empty() && N->Args[0] && !N->Args[0]->IsNumber(); N = N->Args[0]) ++Depth;
    // A deep stack takes a whole large block, so that it is in large pages.
    constexpr size_t LargeFrames = platform::LargeBlockSize / sizeof(TFrame);
    std::vector<TFrame, TLargeBlockAllocator<TFrame>> Stack;
    Stack.reserve(Depth > LargeFrames / 8 ? std::max(Depth, LargeFrames) : Depth);
    std::vector<TVector> Values;
    Stack.push_back({Root, 0, 0});
    while (true) {
        TFrame& Top = Stack.back();
        if (Top.Next < Top.Node->Args.size()) {
            const TNode* Child = Top.Node->Args[Top.Next++];
            // A missing operand, such as the left side of a sign in front of a number, still takes
            // its place as an empty vector, so the arguments after it keep their positions.
            if (!Child)
                Values.emplace_back();
            else if (Child->IsNumber())
                Values.push_back(NumToVector(Child->Num));
            else
                Stack.push_back({Child, 0, static_cast<U4>(Values.size())});
            continue;
        }
        TVector Result;
        // The values from First to the end are exactly this call's arguments, since each finished
        // inner call has cut its own values off and left one result.
        CallFunction(std::string(Top.Node->Operation), std::span<const TVector>(Values).subspan(Top.First), Result);
        // Must come before pop_back, because Top refers to the frame that pop_back removes.
        Values.resize(Top.First);
        Stack.pop_back();
        if (Stack.empty()) return Result;
        Values.push_back(std::move(Result));
    }
}

// --- Construction -------------------------------------------------------------

TDParser::TDParser(const char16_t* Buffer, S4 Size) : CharTable(StdCharTable()) {
    // The buffer is not copied, so it must stay valid as long as the parser reads. A null buffer
    // or a negative size counts as an empty text.
    BufR = Buffer;
    BufRC = Buffer ? std::max<S4>(Size, 0) : 0;
}

TDParser::TDParser(std::string_view Line) : CharTable(StdCharTable()) {
    // BufR points into this string, so BufString must not change while the parser is in use. The
    // caller's Line may go away after the constructor.
    BufString = Utf8ToUtf16(Line);
    BufR = BufString.data();
    BufRC = static_cast<S4>(BufString.size());
}

// An unreadable file gives a parser over an empty text, not a null pointer, so the caller cannot
// tell it from an empty file. The parser keeps its own converted copy of Text.
std::unique_ptr<TDParser> TDParser::CreateFromFile(const TFileName& FileName) {
    std::string Text;
    if (!TryReadFileText(FileName, Text)) Text.clear();
    return std::make_unique<TDParser>(Text);
}

// Reports what was left over, so the message list must outlive the parser. After GiveUp nothing is
// added here, because it leaves the position at the end, the token itEOI and no open mark.
TDParser::~TDParser() {
    if (!Messages) return;
    if (BufRI > BufRC) AddMes(pmUnexpectedEnd);
    if (InputType != itEOI || BufRI < BufRC) AddMes(pmUnusedChars);
    if (Marks != maNone) AddMes(pmOpenAtEnd, std::to_string(FMarkLine + 1));
}

void TDParser::SetSeparators(std::string_view Decimal, std::string_view Thousand) {
    DecimalSep = FirstUnit(Decimal);
    ThousandSep = FirstUnit(Thousand);
}

std::string TDParser::IdText() const {
    return UnicodeToUtf8(Id);
}

// --- Messages -------------------------------------------------------------------

void TDParser::AddText(int Index, std::string Text) {
    // Counted before the test below, so problems also count without a list and after the last
    // message; ReadFA compares this number to learn whether anything went wrong.
    ++ProblemCount;
    // The "too many errors" message is the last one.
    if (!Messages || FTerminated) return;
    // X1 is the column just after the current token and X0 the column where it began: a token of
    // three units read up to column 10 is marked 7 to 10. The limits at 0 hold when the token is
    // longer than what was read of the current line.
    const S4 X1 = std::max<S4>(BufRI - LineStart, 0);
    const S4 X0 = std::max<S4>(X1 - static_cast<S4>(Id.size()), 0);
    Messages->Add(0, static_cast<U4>(LinesL), static_cast<U4>(X0), static_cast<U4>(X1), Text, mlError);
    // The messages already in the list count towards the limit as well. GiveUp adds no message
    // itself, so this cannot call itself again.
    if (Messages->Count() >= ParserErrorLimit) {
        FTerminated = true;
        Messages->Add(0, static_cast<U4>(LinesL), static_cast<U4>(X0), static_cast<U4>(X1),
                      std::string(ParserMessageTexts[pmTooManyErrors]), mlFatalError);
        GiveUp();
    }
}

void TDParser::AddMes(int Index) {
    if (Index < 0 || Index >= ParserMessageCount) return;
    AddText(Index, std::string(ParserMessageTexts[Index]));
}

void TDParser::AddMes(int Index, const std::string& P1) {
    if (Index < 0 || Index >= ParserMessageCount) return;
    // Without a list the text would be thrown away, so only the problem is counted and the
    // formatting is saved.
    if (!Messages) {
        ++ProblemCount;
        return;
    }
    if (Index == pmIllegalCharacter) {
        AddText(Index, IllegalCharacterText(Utf8ToUtf16(P1)));
        return;
    }
    std::string Text(ParserMessageTexts[Index]);
    ReplaceAll(Text, "%1", P1);
    AddText(Index, std::move(Text));
}

void TDParser::AddMes(int Index, const std::string& P1, const std::string& P2) {
    if (Index < 0 || Index >= ParserMessageCount) return;
    if (!Messages) {
        ++ProblemCount;
        return;
    }
    std::string Text(ParserMessageTexts[Index]);
    const std::string Finds[] = {"%1", "%2"};
    const std::string Replaces[] = {P1, P2};
    ReplaceMultiple(Text, Finds, Replaces);
    AddText(Index, std::move(Text));
}

// --- Tokenizer --------------------------------------------------------------------

bool TDParser::BeginsHere(std::u16string_view S) const {
    // An empty mark never matches, so clearing a string or comment mark switches that feature off.
    // The length test keeps the comparison inside the buffer.
    if (S.empty() || BufRI + static_cast<S4>(S.size()) > BufRC) return false;
    return std::u16string_view(BufR + BufRI, S.size()) == S;
}

// On a match BufRI moves to the last unit of S, not past it: three units found at index 10 leave
// it at 12. Without a match it does not move.
bool TDParser::Compare(std::u16string_view S) {
    if (!BeginsHere(S)) return false;
    BufRI += static_cast<S4>(S.size()) - 1;
    return true;
}

// Must be called with BufRI on the CR or LF. CR LF is passed as one line end, a single CR or LF as
// one too. LineStart moves along, since the columns of messages are measured from it.
void TDParser::CountLineEnd() {
    if (At(BufRI) == u'\r' && At(BufRI + 1) == u'\n')
        BufRI += 2;
    else
        ++BufRI;
    ++LinesL;
    LineStart = BufRI;
    LineBegin = true;
}

void TDParser::SkipBlanks() {
    while (!AtEnd()) {
        const char16_t C = BufR[BufRI];
        if (C == 0 || C == u'\t' || C == u'\n' || C == 11 || C == u'\r' || C == u' ')
            ++BufRI;
        else
            break;
    }
}

void TDParser::Skip(S4 CharCount) {
    if (CharCount <= 0) return;
    // The sum is made in 64 bits, so a very large CharCount stops at the end of the text instead
    // of overflowing.
    BufRI = static_cast<S4>(std::min<S8>(static_cast<S8>(BufRI) + CharCount, BufRC));
}

// Leaves a line end as the current token, as if ReadInput had read it. At the end of the text the
// previous token stays as it was.
void TDParser::SkipLine() {
    while (!AtEnd() && BufR[BufRI] != u'\r' && BufR[BufRI] != u'\n') ++BufRI;
    if (AtEnd()) return;
    CountLineEnd();
    InputType = itReturn;
    Id.clear();
}

// The character C is passed over but not put into Id; when it does not occur, Id gets the whole
// rest. Line ends are counted before C is compared, so C may be a line feed itself.
void TDParser::ReadToChar(char16_t C) {
    Id.clear();
    while (!AtEnd()) {
        const char16_t D = BufR[BufRI++];
        // CR LF counts as one line end, at its LF.
        if (D == u'\n' || (D == u'\r' && At(BufRI) != u'\n')) {
            ++LinesL;
            LineStart = BufRI;
            LineBegin = true;
        }
        if (D == C) return;
        Id += D;
    }
}

// Id gets the text before S and reading goes on after S. When S is empty or does not occur, the
// whole rest is taken.
void TDParser::ReadToString(std::u16string_view S) {
    const std::u16string_view Rest(BufR + BufRI, BufRC - BufRI);
    const size_t Found = S.empty() ? std::u16string_view::npos : Rest.find(S);
    if (Found == std::u16string_view::npos) {
        Id = Rest;
        BufRI = BufRC;
    } else {
        Id = Rest.substr(0, Found);
        BufRI += static_cast<S4>(Found + S.size());
    }
}

// The rest of the line is dropped unread, and the current token is then the first one after it.
void TDParser::ReadToNewLine() {
    while (!AtEnd() && BufR[BufRI] != u'\r' && BufR[BufRI] != u'\n') ++BufRI;
    if (!AtEnd()) CountLineEnd();
    ReadInput();
}

// Makes nearly everything a letter, so signs no longer divide a word: "a+b" becomes a single
// identifier. The change concerns this parser's own copy of the table, not the shared standard
// one.
void TDParser::LetterCharTable() {
    CharTable.fill(ctLetter);
    CharTable['\t'] = ctBlank;
    CharTable[' '] = ctBlank;
    CharTable['\n'] = ctReturn;
    CharTable['\r'] = ctReturn;
    for (int C = '0'; C <= '9'; ++C) CharTable[C] = ctNumber;
}

std::string TDParser::NextToken() {
    ReadInput();
    return IdText();
}

// Reads one token, looking at one character per pass. Marks tells whether that character stands in
// plain text, in a string or in a comment, and decides which of the branches may take it; the
// order of the branches therefore matters. A branch that completes a token returns, the others go
// on with the next character.
void TDParser::ReadInput() {
    Id.clear();
    InReal = 0;
    InInteger = 0;
    InputType = itEmpty;
    if (AtEnd()) {
        InputType = itEOI;
        return;
    }
    StartBufRI = BufRI;
    while (!AtEnd()) {
        const char16_t C = BufR[BufRI];
        const TCharType T = CharType(C, CharTable);
        if (Marks == maNone && T == ctBlank) {
            // Here a whole run of blanks is one token, but Id holds only its first character.
            if (EnableSpace > 1) {
                InputType = itSpaceTab;
                Id = C;
                ++BufRI;
                while (!AtEnd() && CharType(BufR[BufRI], CharTable) == ctBlank) ++BufRI;
                return;
            }
            // In this mode one blank separates two fields and a second one encloses an empty
            // field. After the "a" of "a", tab, tab, "b" the first tab is passed and the second
            // ends the call with itEmpty; it is not consumed, so the next call passes it as the
            // separator before "b". A line end counts as a separator in the same way.
            if (EnableSpace == 1) {
                if (InputType == itReturn || InputType == itSpaceTab) {
                    InputType = itEmpty;
                    Id.clear();
                    return;
                }
                InputType = itSpaceTab;
            }
            ++BufRI;
            continue;
        }
        if (T == ctReturn) {
            if (EnableSpace == 1 && Marks == maNone) {
                if (InputType == itReturn || InputType == itSpaceTab) {
                    InputType = itEmpty;
                    Id.clear();
                    return;
                }
                InputType = itReturn;
            }
            const bool InString = Marks == maString;
            if (InString) {
                // Added before the line end is counted, so the message names the line on which the
                // string broke off.
                AddMes(pmUnterminatedString);
                // AddMes may have reached the message limit and given the text up; the state
                // GiveUp left must then not be touched again.
                if (FStopped) return;
                Marks = maNone;
            } else if (Marks == maLocal) {
                Marks = maNone;
            }
            CountLineEnd();
            // An unterminated string ends with its line.
            if (InString) break;
            // Line ends inside a block comment do not become tokens, because Marks is still set
            // there; the end of a line comment has just cleared it.
            if (EnableReturn && Marks == maNone) {
                InputType = itReturn;
                return;
            }
            continue;
        }
        LineBegin = false;
        if (EnableString && BeginsHere(StringSep)) {
            const S4 Len = static_cast<S4>(StringSep.size());
            if (Marks == maNone) {
                InputType = itString;
                Marks = maString;
                FMarkLine = LinesL;
                BufRI += Len;
                continue;
            }
            // A doubled separator inside a string stands for one of its characters: with the
            // apostrophe as separator, 'it''s' gives it's. A single one closes the string, and the
            // loop is left so that the check for one-character strings below is reached.
            if (Marks == maString) {
                BufRI += Len;
                if (BeginsHere(StringSep)) {
                    Id += StringSep;
                    BufRI += Len;
                    continue;
                }
                Marks = maNone;
                break;
            }
            ++BufRI; // inside a comment
            continue;
        }
        // Comment marks are looked for only in plain text, so inside a string they are ordinary
        // characters.
        if (EnableMarks && Marks == maNone) {
            if (BeginsHere(GlobalMarkS0)) {
                Marks = maGlobalP;
                FMarkLine = LinesL;
                BufRI += static_cast<S4>(GlobalMarkS0.size());
                continue;
            }
            if (BeginsHere(GlobalMarkS1)) {
                Marks = maGlobalA;
                FMarkLine = LinesL;
                BufRI += static_cast<S4>(GlobalMarkS1.size());
                continue;
            }
        }
        // A block comment ends at the first closing mark of its own kind; the other kind's mark is
        // passed over, and comments of one kind do not nest.
        if (Marks == maGlobalP && BeginsHere(GlobalMarkF0)) {
            Marks = maNone;
            BufRI += static_cast<S4>(GlobalMarkF0.size());
            continue;
        }
        if (Marks == maGlobalA && BeginsHere(GlobalMarkF1)) {
            Marks = maNone;
            BufRI += static_cast<S4>(GlobalMarkF1.size());
            continue;
        }
        if (EnableMarks && Marks == maNone && BeginsHere(LineMark)) {
            Marks = maLocal;
            FMarkLine = LinesL;
            BufRI += static_cast<S4>(LineMark.size());
            continue;
        }
        if (Marks == maNone && (T == ctNumber || T == ctNumberPrefix)) {
            // A number gets this type even with a fraction, such as 1.5. InReal holds the exact
            // reading and InInteger the one converted to an integer.
            InputType = itInteger;
            const S4 Start = BufRI;
            ReadNumber();
            // After GiveUp BufRI stands at the end of the text, and the next line would copy the
            // whole rest into Id.
            if (FStopped) return;
            Id.assign(BufR + Start, BufRI - Start);
            return;
        }
        if (T == ctLetter || T == ctLastLetter) {
            if (Marks == maNone) {
                const S4 Start = BufRI;
                S4 Taken = 0;
                // Digits may follow the first letter. A name longer than MaxIdentSize is cut
                // there, and its rest becomes the next token.
                while (Taken < MaxIdentSize && !AtEnd()) {
                    const TCharType U = CharType(BufR[BufRI], CharTable);
                    if (U != ctLetter && U != ctLastLetter && U != ctNumber) break;
                    ++BufRI;
                    ++Taken;
                    if (U == ctLastLetter) break;
                }
                InputType = itIdent;
                Id.assign(BufR + Start, BufRI - Start);
                return;
            }
            if (Marks == maString) Id += C;
            ++BufRI;
            continue;
        }
        if (Marks != maNone) {
            if (Marks == maString) Id += C;
            ++BufRI;
            continue;
        }
        TInput Symbol = itUnknown;
        S4 Len = 1;
        switch (C) {
        case u'!': Symbol = itExclamation; break;
        case u'"': Symbol = itQuote; break;
        case u'$': Symbol = itDollar; break;
        case u'%': Symbol = itPercent; break;
        case u'(': Symbol = itLeftParenthesis; break;
        case u')': Symbol = itRightParenthesis; break;
        case MultiplicationSign: Symbol = itMul; break;
        case DivisionSign: Symbol = itDiv; break;
        case u'*':
            // The longer sign is tried first, otherwise "**" would come out as two
            // multiplications. The same holds for ":=" and the colon.
            if (At(BufRI + 1) == u'*') {
                Symbol = itPower2;
                Len = 2;
            } else {
                Symbol = itMul;
            }
            break;
        case u'+': Symbol = itPlus; break;
        case u',': Symbol = itComma; break;
        case u'-':
        case MinusSign: Symbol = itMinus; break;
        case u'.': Symbol = itPeriod; break;
        case u'/': Symbol = itDiv; break;
        case u':':
            if (At(BufRI + 1) == u'=') {
                Symbol = itAssign;
                Len = 2;
            } else {
                Symbol = itColon;
            }
            break;
        case u';': Symbol = itSemicolon; break;
        case u'<': Symbol = itLess; break;
        case u'=': Symbol = itEqual; break;
        case u'>': Symbol = itGreater; break;
        case u'[': Symbol = itLeftSquareBracket; break;
        case u']': Symbol = itRightSquareBracket; break;
        case u'^': Symbol = itPower; break;
        case u'{': Symbol = itLeftCurlyBracket; break;
        case u'}': Symbol = itRightCurlyBracket; break;
        case 172: Symbol = itNotSign; break;
        default: break;
        }
        if (Symbol != itUnknown) {
            InputType = Symbol;
            Id.assign(BufR + BufRI, Len);
            BufRI += Len;
            return;
        }
        // The message covers the character (both halves of a surrogate pair);
        // reading goes on after it.
        const S4 Len16 = IsHighSurrogate(C) && IsLowSurrogate(At(BufRI + 1)) ? 2 : 1;
        Id.assign(BufR + BufRI, Len16);
        BufRI += Len16;
        if (Messages && !FTerminated)
            AddText(pmIllegalCharacter, IllegalCharacterText(Id));
        else
            ++ProblemCount;
        if (FStopped) return;
        Id.clear();
    }
    // A string of exactly one UTF-16 unit gets its own type, so code that accepts strings must
    // accept itChar as well, as ReadConstS does.
    if (InputType == itString && Id.size() == 1) InputType = itChar;
    // Blanks, line ends or comments up to the end of the text are the end of the input.
    if (InputType == itEmpty && AtEnd() && EnableSpace == 0) InputType = itEOI;
}

namespace {
// The largest decimal exponent of the numbers a text may give.
constexpr S8 MaxDecimalExponent = 4932;
} // namespace

// Reads the prefix for the base, then the digits, then an exponent: #101 is 5, $FF and 0xFF are
// 255, 0o17 is 15. BufRI must stand on the first character of the number; afterwards it stands
// behind the last one used.
void TDParser::ReadNumber() {
    int Base = 10;
    const char16_t C = BufR[BufRI];
    if (C == u'#') {
        Base = 2;
        ++BufRI;
    } else if (C == u'$') {
        Base = 16;
        ++BufRI;
    } else if (C == u'0') {
        const char16_t N = At(BufRI + 1);
        if (N == u'x' || N == u'X') {
            Base = 16;
            BufRI += 2;
        } else if (N == u'o' || N == u'O') {
            Base = 8;
            BufRI += 2;
        } else {
            // A plain leading zero is only passed over. For "0" alone ReadDigits then finds no
            // digit and gives 0; for "0.5" it reads ".5".
            ++BufRI;
        }
    }
    // A sign belongs to the number only in its exponent: 100-0-5 is 95.
    TDecimal Mantissa;
    Extended Value = ReadDigits(Base, false, &Mantissa);
    // In base 16 an E is itself a digit and was already taken by ReadDigits, so $1E3 is 483 and
    // has no exponent.
    if (!AtEnd() && (BufR[BufRI] == u'E' || BufR[BufRI] == u'e')) {
        ++BufRI;
        Extended Exponent = ReadDigits(10, true, nullptr);
        Extended Scaled = Value;
        if (Mantissa.Plain && Exponent == std::trunc(Exponent)) {
            // The digits and the exponent together decide the range (123e-4950
            // and 0.000001e4935 are in it), and they are rounded once, as one number.
            const size_t Significant = Mantissa.Digits.find_first_not_of('0');
            if (Significant != std::string::npos) {
                constexpr Extended Far = 1e15L; // beyond every digit count a text can hold
                // For 1.5e3 the digits are 15 with the exponent -1, so Power is 2 and the value 15
                // times 10^2; the first digit stands at 10^3, which is Magnitude. The clamp also
                // makes the cast valid for an infinite exponent.
                S8 Power = Mantissa.Exponent + static_cast<S8>(std::clamp(Exponent, -Far, Far));
                // The decimal exponent of the first significant digit.
                const S8 Magnitude = Power + static_cast<S8>(Mantissa.Digits.size() - Significant) - 1;
                if (Magnitude > MaxDecimalExponent) {
                    AddMes(pmText, "Exponent out of range.");
                    // Moves the number down to the largest allowed exponent: 1e5000 has a
                    // Magnitude of 5000, so Power drops by 68 and the value becomes 1e4932.
                    Power -= Magnitude - MaxDecimalExponent;
                }
                Scaled = DecimalValue(std::string_view(Mantissa.Digits).substr(Significant), Power);
                // Below the smallest denormal the value is lost.
                if (Scaled == 0) AddMes(pmText, "Exponent out of range.");
            }
        } else {
            // Numbers with colons, in another base or with a fractional exponent have no single
            // run of decimal digits, so they are scaled by a power of ten instead.
            if (std::fabs(Exponent) > MaxDecimalExponent) {
                Exponent = Exponent < 0 ? -MaxDecimalExponent : MaxDecimalExponent;
                AddMes(pmText, "Exponent out of range.");
            }
            if (Value != 0) Scaled = Value * std::pow(10.0L, Exponent);
        }
        // An infinite result fails this test too. Value then keeps what the digits gave before the
        // exponent.
        if (std::fabs(Scaled) < 1.1e4932L)
            Value = Scaled;
        else
            AddMes(pmText, "Value out of range.");
    }
    InReal = Value;
    InInteger = RoundToIntSaturated(Value);
}

// Takes characters as long as they can belong to the number and stops at the first that cannot;
// with no digit at all the result is 0. A colon multiplies what came before by 60: 1:30 is 90, and
// 1:30:15 is (60 + 30) * 60 + 15 = 5415.
Extended TDParser::ReadDigits(int Base, bool AllowSign, TDecimal* Decimal) {
    bool Negative = false;
    if (AllowSign && !AtEnd() && (BufR[BufRI] == u'+' || BufR[BufRI] == u'-' || BufR[BufRI] == MinusSign)) {
        Negative = BufR[BufRI] != u'+';
        ++BufRI;
    }
    // Decimal digits are collected and converted once, correctly rounded: of the
    // current sexagesimal part, all digits read as one integer, scaled by the
    // fraction digits so far (the fraction goes on across a colon).
    const bool Decimals = Base == 10;
    std::string PartDigits;
    S8 FractionDigits = 0;
    bool Sexagesimal = false;
    Extended S = 0, V = 0, D = 1;
    bool F = false;
    auto Part = [&] { return Decimals ? DecimalValue(PartDigits, -FractionDigits) : V; };
    while (!AtEnd()) {
        const char16_t C = BufR[BufRI];
        if (!F && DecimalSep != 0 && C == DecimalSep) {
            F = true;
            ++BufRI;
            continue;
        }
        // With FloatNumber set, a point starts the fraction whatever the decimal separator is,
        // unless the point groups thousands.
        if (ThousandSep != u'.' && C == u'.' && FloatNumber) {
            F = true;
            ++BufRI;
            continue;
        }
        if (ThousandSep != 0 && IsGroupSeparator(C)) {
            // A separator followed by a blank is not a grouping sign. With a comma as separator
            // 1,000 is one thousand, while in "1, 2" the number ends at 1 and the comma becomes a
            // token of its own.
            if (CharType(At(BufRI + 1), CharTable) == ctBlank) break;
            ++BufRI;
            continue;
        }
        int Digit;
        if (C >= u'0' && C <= u'9') {
            Digit = C - u'0';
        } else if (C == u':') {
            // ReadMs sets this flag so that it gets the colons as tokens and can weigh the parts
            // itself.
            if (FColonEndsNumber) break;
            S = (S + Part()) * 60;
            V = 0;
            PartDigits.clear();
            Sexagesimal = true;
            ++BufRI;
            continue;
        } else if (Base == 16 && ((C >= u'A' && C <= u'F') || (C >= u'a' && C <= u'f'))) {
            // Setting the bit 0x20 turns a capital into its small letter, so F and f both give 15.
            Digit = (C | 0x20) - u'a' + 10;
        } else {
            break;
        }
        if (Decimals) {
            PartDigits += static_cast<char>(u'0' + Digit);
            if (F) ++FractionDigits;
        } else if (!F) {
            V = V * Base + Digit;
        } else {
            // In other bases a fraction digit is divided by the growing power of the base: for
            // $A.8 D becomes 16 and V becomes 10 + 8/16 = 10.5.
            D *= Base;
            V += Digit / D;
        }
        ++BufRI;
    }
    const bool Percent = !AtEnd() && BufR[BufRI] == u'%';
    if (Percent) ++BufRI;
    Extended Result;
    if (Decimals && !Sexagesimal) {
        // One part: the percent sign only moves the decimal point.
        const S8 Exponent = -FractionDigits - (Percent ? 2 : 0);
        Result = DecimalValue(PartDigits, Exponent);
        // The digits are moved out only after their value has been taken. A number with colons or
        // in another base does not come here, and ReadNumber then uses its other way of scaling.
        if (Decimal) *Decimal = {true, std::move(PartDigits), Exponent};
    } else {
        Result = S + Part();
        if (Percent) Result /= 100;
    }
    return Negative ? -Result : Result;
}

bool TDParser::IsGroupSeparator(char16_t C) const {
    if (C == ThousandSep) return true;
    // The no-break spaces group digits in every form that skips a separator;
    // where the separator itself is such a space, a blank groups too.
    const bool Space = C == NoBreakSpace || C == NarrowNoBreakSpace;
    const bool SpaceSeparator = ThousandSep == NoBreakSpace || ThousandSep == NarrowNoBreakSpace;
    return Space || (SpaceSeparator && C == u' ');
}

// --- Checked and value readers ----------------------------------------------------

bool TDParser::ReadInputType(TInput I) {
    // On a mismatch the token stays the current one, so the caller can still examine it or skip
    // it. The checks for single signs below work the same way.
    if (InputType == I) {
        ReadInput();
        return true;
    }
    AddMes(pmExpected, std::string(TokenNames[I]), IdText());
    return false;
}

bool TDParser::ReadConstS() {
    // ReadInput replaces Id, so a caller that needs the string's text must take it before this
    // call.
    if (InputType == itChar || InputType == itString) {
        ReadInput();
        return true;
    }
    AddMes(pmStringExpected, IdText());
    return false;
}

bool TDParser::ReadSemicolon() {
    if (InputType == itSemicolon) {
        ReadInput();
        return true;
    }
    AddMes(pmSemicolonExpected, IdText());
    return false;
}

bool TDParser::ReadCommaSemicolon() {
    if (InputType == itComma || InputType == itSemicolon) {
        ReadInput();
        return true;
    }
    AddMes(pmCommaSemicolonExpected, IdText());
    return false;
}

bool TDParser::ReadPeriod() {
    if (InputType == itPeriod) {
        ReadInput();
        return true;
    }
    AddMes(pmPeriodExpected, IdText());
    return false;
}

bool TDParser::ReadColon() {
    if (InputType == itColon) {
        ReadInput();
        return true;
    }
    AddMes(pmColonExpected, IdText());
    return false;
}

// Reads on even when no line end was found, unlike the checks above. Line ends come as tokens when
// EnableReturn is set.
bool TDParser::NextLine() {
    const bool Found = InputType == itReturn;
    if (!Found) AddMes(pmExpected, std::string(TokenNames[itReturn]), IdText());
    ReadInput();
    return Found;
}

// Works on the current token and leaves the next one current. A token that is not a number gives a
// message and 0, and is passed over all the same.
S4 TDParser::GetInt() {
    S4 Result = 0;
    if (InputType == itInteger)
        Result = InInteger;
    else
        AddMes(pmExpected, std::string(TokenNames[itInteger]), IdText());
    ReadInput();
    return Result;
}

S4 TDParser::GetIntE() {
    S4 Result = 0;
    // An empty field, as ReadInput gives it between two separators, counts as 0 without a message;
    // that is the difference from GetInt.
    if (InputType == itInteger)
        Result = InInteger;
    else if (InputType != itEmpty)
        AddMes(pmExpected, std::string(TokenNames[itInteger]), IdText());
    ReadInput();
    return Result;
}

std::string TDParser::GetStr() {
    // The text is taken first, since ReadInput clears Id.
    std::string Result = IdText();
    ReadInput();
    return Result;
}

TDateTime TDParser::GetDate() {
    const TDateTime Result = ParseDate(IdText(), InputFormat, nullptr);
    ReadInput();
    return Result;
}

// --- Grammar ----------------------------------------------------------------------------

// Counts one level of nesting; past the limit the parser stops.
struct TDParser::TNesting {
    TDParser& P;
    bool Deep;
    // The level is counted even when it is too deep, so the destructor can always take it back.
    // Whoever creates the object must test FStopped right after. The second test below keeps a
    // text that was already given up from being reported again.
    explicit TNesting(TDParser& Parser) : P(Parser), Deep(++Parser.FNesting > MaxExpressionNesting) {
        if (Deep && !P.FStopped) P.Stop();
    }
    ~TNesting() { --P.FNesting; }
};

void TDParser::Stop() {
    // Must come before GiveUp, which moves BufRI and clears Id, both of which place the message in
    // its line.
    AddMes(pmText, "Expression nested deeper than " + std::to_string(MaxExpressionNesting) + " levels.");
    GiveUp();
}

// Nothing more is read: the rest of the text is given up.
void TDParser::GiveUp() {
    // Sets the state of a text read to its end, so later calls of ReadInput find nothing and the
    // loops of the grammar run out.
    FStopped = true;
    BufRI = BufRC;
    Marks = maNone;
    Id.clear();
    InputType = itEOI;
}

// The node keeps a view of Operation, so the name must be a literal or come from KeepName. The
// argument pointers are copied into the tree's memory, so the caller's list may be temporary.
PNode TDParser::NewNode(std::string_view Operation, std::span<TNode* const> Args) {
    PNode N = new (FTreeMemory.Allocate(sizeof(TNode), alignof(TNode))) TNode;
    N->Operation = Operation;
    if (!Args.empty()) {
        auto* Slots = static_cast<PNode*>(FTreeMemory.Allocate(Args.size_bytes(), alignof(PNode)));
        std::copy(Args.begin(), Args.end(), Slots);
        N->Args = {Slots, Args.size()};
    }
    return N;
}

PNode TDParser::NewLeaf(Extended Value) {
    // Nodes are never changed once made: a number that comes again (as in long
    // runs of terms) shares the leaf of the last one that fell into its slot.
    U8 Bits = 0;
    const double Near = static_cast<double>(Value);
    std::memcpy(&Bits, &Near, sizeof Bits);
    // The multiplication spreads the bits of the number and the shift keeps the top ones as the
    // slot. A different number in the slot is simply replaced; its leaf stays valid in the tree.
    PNode& Cached = FLeafCache[(Bits * 0x9E3779B97F4A7C15ull) >> (64 - LeafCacheBits)];
    // Two Extended values can round to the same double and share a slot, so the full value is
    // compared. The sign is tested separately because 0 and -0 compare equal.
    if (Cached && Cached->Num == Value && std::signbit(Cached->Num) == std::signbit(Value)) return Cached;
    PNode N = NewNode("Number", {});
    N->Num = Value;
    Cached = N;
    return N;
}

PNode TDParser::NewCall(std::string_view Operation, PNode A, PNode B) {
    const PNode Args[] = {A, B};
    return NewNode(Operation, Args);
}

PNode TDParser::NewCall(std::string_view Operation, PNode A) {
    return NewNode(Operation, {&A, 1});
}

// Names typed in the text come from temporary strings; this copy lives in the tree's memory as
// long as the nodes that view it.
std::string_view TDParser::KeepName(std::string_view Name) {
    if (Name.empty()) return {};
    char* Copy = static_cast<char*>(FTreeMemory.Allocate(Name.size(), 1));
    std::copy(Name.begin(), Name.end(), Copy);
    return {Copy, Name.size()};
}

// Handles the loosest level, where sums and comparisons rank alike and go from left to right:
// 1+2<4 is (1+2)<4, but 1<2+3 is (1<2)+3. Null is returned when no expression starts here.
PNode TDParser::NodeE(PNode Left) {
    while (!FStopped) {
        switch (InputType) {
        case itIdent:
        case itInteger:
        case itReal:
        case itLeftParenthesis:
        case itLeftSquareBracket:
        case itLeftCurlyBracket:
        case itNotSign:
            if (Left) return Left; // two operands in a row end the expression
            Left = NodeTerm();
            break;
        case itPlus:
        case itMinus: {
            const std::string_view Name = InputType == itPlus ? "Plus" : "Minus";
            ReadInput();
            PNode Right = NodeTerm();
            // Left is null for a sign at the start, so -2^2 becomes Minus of nothing and 2^2; the
            // evaluation passes an empty vector for the missing side.
            Left = NewCall(Name, Left, Right);
            break;
        }
        case itLess:
        case itGreater: {
            const bool Less = InputType == itLess;
            ReadInput();
            // The tokenizer gives "<" and "=" as two tokens, so they are joined here.
            const bool OrEqual = InputType == itEqual;
            if (OrEqual) ReadInput();
            const std::string_view Name =
                Less ? (OrEqual ? "LessOrEqual" : "Less") : (OrEqual ? "GreaterOrEqual" : "Greater");
            PNode Right = NodeTerm();
            Left = NewCall(Name, Left, Right);
            break;
        }
        case itEqual: {
            ReadInput();
            PNode Right = NodeTerm();
            Left = NewCall("Equal", Left, Right);
            break;
        }
        case itRightParenthesis:
        case itRightSquareBracket:
        // The closing bracket is not read here; NodeF or NodeCall, which read the opening one,
        // does that.
        case itRightCurlyBracket: --BracketDepth; return Left;
        default: return Left;
        }
    }
    return Left;
}

// Joins factors from left to right, so 8/4/2 is (8/4)/2 = 1. Powers bind more tightly, since both
// operands come from NodePowerTerm.
PNode TDParser::NodeTerm() {
    PNode Left = NodePowerTerm();
    while (!FStopped) {
        std::string_view Name;
        if (InputType == itMul)
            Name = "Mul";
        else if (InputType == itDiv)
            Name = "Div";
        else if (InputType == itIdent) {
            const std::string Typed = IdText();
            // With f a function of two arguments, 7 f 2 becomes the call f(7, 2). Any other name
            // ends the term and is left as the current token.
            if (!FunctionExists(Typed, 2)) break; // named functions of two arguments work as infix operators
            Name = KeepName(Typed);
        } else
            break;
        ReadInput();
        PNode Right = NodePowerTerm();
        Left = NewCall(Name, Left, Right);
    }
    return Left;
}

// Both sides are factors, so a factorial is applied before the power: 2^3! is 2^6 = 64.
PNode TDParser::NodePowerTerm() {
    PNode Base = NodeFactor();
    if (!FStopped && (InputType == itPower || InputType == itPower2)) {
        ReadInput();
        PNode Exponent = NodeFactor();
        Base = NewCall("Power", Base, Exponent);
    }
    return Base;
}

PNode TDParser::NodeFactor() {
    PNode Node = NodeF();
    if (!FStopped && InputType == itExclamation) {
        ReadInput();
        Node = NewCall("fact", Node);
    }
    return Node;
}

// Reads one operand. Null means that there is none, and the message has then been given unless the
// text was given up, so callers must be ready for a null node.
PNode TDParser::NodeF() {
    if (FStopped) return nullptr;
    switch (InputType) {
    case itIdent:
        if (FunctionExists(IdText())) return NodeCall();
        AddMes(pmUndeclaredIdentifier, IdText());
        // The unknown name is passed over, so that the parser goes on behind it and does not
        // report it twice.
        ReadInput();
        return nullptr;
    case itInteger:
    case itReal: {
        // InReal must be used before ReadInput, which sets it to 0 for the next token.
        PNode Node = NewLeaf(InReal);
        ReadInput();
        return Node;
    }
    case itLeftParenthesis:
    case itLeftSquareBracket:
    case itLeftCurlyBracket: {
        TNesting Level(*this);
        if (FStopped) return nullptr;
        ++BracketDepth;
        ReadInput();
        PNode Node = NodeE(nullptr);
        // A text given up on the way has no closing bracket to look for, so no further message is
        // added.
        if (FStopped) return Node;
        if (!Node) AddMes(pmExpressionExpected, IdText());
        if (IsClosing(InputType))
            ReadInput();
        else
            AddMes(pmExpected, ")", IdText());
        return Node;
    }
    case itNotSign: {
        TNesting Level(*this);
        if (FStopped) return nullptr;
        ReadInput();
        // The operand is a single factor, so the sign binds more tightly than the signs between
        // two operands, yet takes in a factorial.
        return NewCall("not", NodeFactor());
    }
    default: AddMes(pmExpressionExpected, IdText()); return nullptr;
    }
}

// Reads a name and, when a bracket follows, its arguments; a name without a bracket is a call with
// no arguments. The name is copied first because ReadInput replaces Id.
PNode TDParser::NodeCall() {
    const std::string Name = IdText();
    ReadInput();
    // The arguments wait on the shared list, above those of the enclosing calls,
    // until the call is complete and its node takes them.
    const size_t First = FOpenArgs.size();
    // Each way out of the method goes through this function, because it also cuts FOpenArgs back
    // to First; arguments left there would fall to the enclosing call.
    auto Node = [&] {
        const PNode N = NewNode(KeepName(Name), std::span<const PNode>(FOpenArgs).subspan(First));
        FOpenArgs.resize(First);
        return N;
    };
    if (IsOpening(InputType)) {
        TNesting Level(*this);
        if (FStopped) return Node();
        ReadInput();
        bool Closed = false;
        while (!Closed && !FStopped) {
            switch (InputType) {
            case itEmpty: ReadInput(); break;
            case itEOI: AddMes(pmExpected, "')', ',' or expression", IdText()); return Node();
            case itRightParenthesis:
            case itRightSquareBracket:
            case itRightCurlyBracket:
                ReadInput();
                Closed = true;
                break;
            case itComma:
            // Separators are just passed over, so an empty place adds no argument: f(1;;2) has
            // two.
            case itSemicolon: ReadInput(); break;
            default: {
                PNode Arg = NodeE(nullptr);
                // A failed argument is kept as null, so the number of arguments checked at the end
                // is the number that was begun.
                FOpenArgs.push_back(Arg);
                if (!Arg && !FStopped) {
                    AddMes(pmExpressionExpected, IdText());
                    // NodeE may have returned without consuming anything; without this step the
                    // loop would meet the same token again forever.
                    ReadInput();
                }
                break;
            }
            }
        }
        if (FStopped) return Node();
    }
    const PNode Call = Node();
    // The number of arguments is known only now. A wrong number gives a message, but the node is
    // still returned so that parsing can go on.
    if (!FunctionExists(Name, Call->ArgCount())) AddMes(pmParameterCount, std::to_string(Call->ArgCount()));
    return Call;
}

// --- Values -------------------------------------------------------------------------------

bool TDParser::RestIsBlank() const {
    // Looks ahead from BufRI without moving it, so the current token and the position stay as they
    // are.
    for (S4 I = BufRI; I < BufRC; ++I) {
        const TCharType T = CharType(BufR[I], CharTable);
        if (T != ctBlank && T != ctReturn) return false;
    }
    return true;
}

Extended TDParser::ReadFA(Extended MinVal, Extended DefVal, Extended MaxVal) {
    // Taken before the first token is read, so that a problem in that token counts too.
    const U4 ProblemsBefore = ProblemCount;
    ReadInput();
    FExpressionTree = nullptr;
    FOpenArgs.clear();
    FLeafCache.fill(nullptr);
    // Comes after the tree pointer, the open arguments and the leaf cache were dropped, since they
    // point into this memory. A tree from an earlier call is invalid from here on.
    FTreeMemory.Clear();
    // The words MIN and MAX stand for the range bounds only as the whole text, so
    // that max(1; 2) still calls the function.
    if (InputType == itIdent && RestIsBlank()) {
        if (EqualsUpper(Id, "MIN")) {
            ReadInput();
            return MinVal;
        }
        if (EqualsUpper(Id, "MAX")) {
            ReadInput();
            return MaxVal;
        }
    }
    FExpressionTree = NodeE(nullptr);
    // The default is returned as it is here, without the range check below. An empty text also
    // gives the default, but passes through that check.
    if (FStopped) return DefVal;
    Extended Result = DefVal;
    if (FExpressionTree) {
        // A value the evaluation cannot compute is a problem of the text like
        // any other: a message, and the default in its place.
        try {
            const TVector Value = EvaluateNode(FExpressionTree);
            // The first element of the result stands for the whole. When there is none, the
            // message is added only if nothing else was reported for this text, so that one
            // mistake is not named twice.
            if (!Value.empty())
                Result = Value[0];
            else if (ProblemCount == ProblemsBefore)
                AddMes(pmText, std::string(NoValueText));
        } catch (const EMathError& E) {
            std::string Text = E.what();
            if (!Text.ends_with('.')) Text += '.';
            AddMes(pmText, Text);
        }
    }
    // With a range of 0..100 the text 250 gives a message and 100. The comparison is made before
    // any rounding to an integer.
    if (Result < MinVal) {
        AddMes(pmValueText, RangeText(FloatText(Result), FloatText(MinVal), FloatText(MaxVal)));
        Result = MinVal;
    } else if (!(Result <= MaxVal)) {
        // The negated test also catches NaN, which compares false with everything: it is reported
        // and becomes MaxVal.
        AddMes(pmValueText, RangeText(FloatText(Result), FloatText(MinVal), FloatText(MaxVal)));
        Result = MaxVal;
    }
    return Result;
}

S4 TDParser::ReadSG(S4 MinVal, S4 DefVal, S4 MaxVal) {
    // The value is already within the bounds, which are integers, so rounding cannot take it
    // outside them.
    return RoundToIntSaturated(ReadFA(MinVal, DefVal, MaxVal));
}

Extended TDParser::TokenFloat() {
    return ReadFA(-1.1e4932L, 0, 1.1e4932L);
}

S4 TDParser::TokenInt() {
    // The smallest value is written as a difference because 2147483648 without its sign does not
    // fit the type.
    return ReadSG(-2147483647 - 1, 0, 2147483647);
}

S4 TDParser::ReadSGFast(S4 MinVal, S4 DefVal, S4 MaxVal) {
    while (!AtEnd() && (BufR[BufRI] == u'\t' || BufR[BufRI] == u' ')) ++BufRI;
    bool Negative = false;
    while (!AtEnd() && (BufR[BufRI] == u'+' || BufR[BufRI] == u'-')) {
        // Signs may repeat, and each minus turns the sign round: --5 is 5. No token is read and no
        // message given here.
        if (BufR[BufRI] == u'-') Negative = !Negative;
        ++BufRI;
    }
    U4 Value = 0; // wraps on overflow, as the integer reader does
    while (!AtEnd() && BufR[BufRI] >= u'0' && BufR[BufRI] <= u'9') {
        Value = Value * 10u + static_cast<U4>(BufR[BufRI] - u'0');
        ++BufRI;
    }
    // The negation is done on the unsigned value, where it is defined for each number, so
    // -2147483648 comes out right as well.
    if (Negative) Value = 0u - Value;
    return ClampToRange(MinVal, static_cast<S4>(Value), MaxVal);
}

// Reads a duration of up to four parts and gives milliseconds, the last part being seconds: 1:30
// is 30 * 1000 + 1 * 60000 = 90000.
U4 TDParser::ReadMs(U4 MinVal, U4 DefVal, U4 MaxVal) {
    constexpr int MaxParts = 32;
    Extended Parts[MaxParts] = {};
    int Count = 0;
    // Every colon separates two parts, so that 1:2:3:4 and 1 : 2 : 3 : 4 are
    // both days, hours, minutes and seconds (inside a number a colon would
    // count sixty of the next unit).
    FColonEndsNumber = true;
    ReadInput();
    while (InputType != itEOI) {
        if (!IsNumberToken(InputType)) {
            AddMes(pmExpressionExpected, IdText());
            break;
        }
        if (Count < MaxParts)
            Parts[Count++] = InReal;
        else
            Parts[MaxParts - 1] = InReal;
        ReadInput();
        // Another token after a number ends the duration and stays the current one.
        if (InputType != itColon) break;
        ReadInput();
    }
    // Every way out of the loop passes here; with the flag left on, later numbers would no longer
    // take a colon into themselves.
    FColonEndsNumber = false;
    static constexpr Extended Weights[] = {1000, 60000, 3600000, 86400000};
    Extended Total = 0;
    // The weights run from the last part backwards, so a single number is seconds. Parts before
    // the last four are left out of the sum.
    for (int I = 0; I < 4 && I < Count; ++I) Total += Parts[Count - 1 - I] * Weights[I];
    // Rounded in 64 bits, so that the whole unsigned range can be typed and a
    // total beyond it (or below 0) is out of range rather than cut.
    S8 R;
    // Both limits lie just inside the 64-bit range (about 9.22e18), because converting a larger
    // value would be undefined. The negated form sends NaN to the upper end.
    if (!(Total < 9.2e18L))
        R = INT64_MAX;
    else if (Total < -9.2e18L)
        R = INT64_MIN;
    else
        R = static_cast<S8>(nearbyintl(Total));
    // The bounds are widened to 64 signed bits; compared as unsigned numbers, a negative total
    // would look very large.
    if (R < static_cast<S8>(MinVal)) {
        AddMes(pmValueText, RangeText(std::to_string(R), std::to_string(MinVal), std::to_string(MaxVal)));
        return MinVal;
    }
    if (R > static_cast<S8>(MaxVal)) {
        AddMes(pmValueText, RangeText(std::to_string(R), std::to_string(MinVal), std::to_string(MaxVal)));
        return MaxVal;
    }
    return static_cast<U4>(R);
}
