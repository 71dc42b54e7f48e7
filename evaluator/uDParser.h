#pragma once

// The tokenizer and expression parser through which every number a user types is
// read. It works on the UTF-16 code units of the text (columns in messages count
// them); a UTF-8 text is converted when the parser is created.
//
// No problem of a text raises: syntax problems, a value the evaluation cannot
// compute (EMathError of evaluator/uVector.h: a logarithm of zero, an overflow)
// and an expression that gives no value become messages in the borrowed list,
// and the value is clamped or defaulted. The expression tree belongs to the parser, so
// parsers on different threads do not share anything but the read-only function
// registry.

#include "base/uTypes.h"
#include "evaluator/uCharTable.h"
#include "evaluator/uInputFormat.h"
#include "evaluator/uParserMsg.h"
#include "evaluator/uVector.h"

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum TInput : U1 {
    itUnknown,
    itEmpty,
    itEOI,
    itReturn,
    itSpaceTab,
    itDollar,
    itPercent,
    itIdent,
    itInteger,
    itReal,
    itChar,
    itString,
    itPlus,
    itMinus,
    itMul,
    itDiv,
    itPower,
    itPower2,
    itLeftParenthesis,
    itRightParenthesis,
    itLeftSquareBracket,
    itRightSquareBracket,
    itLeftCurlyBracket,
    itRightCurlyBracket,
    itLess,
    itGreater,
    itEqual,
    itComma,
    itSemicolon,
    itPeriod,
    itColon,
    itExclamation,
    itQuote,
    itNotSign,
    itAssign
};
inline constexpr int InputCount = itAssign + 1;

// Names of the token kinds in messages.
extern const std::array<std::string_view, InputCount> TokenNames;

// What the read position is inside of.
enum TCommentMark : U1 { maNone, maString, maLocal, maGlobalP, maGlobalA };

inline constexpr int ParserMessageCount = 51;
extern const std::array<std::string_view, ParserMessageCount> ParserMessageTexts;

// Indexes of ParserMessageTexts that the parser adds.
enum TParserMessageIndex : U1 {
    pmValueText = 11,      // "%1" (out of range)
    pmParameterCount = 14, // "Illegal number of parameters (%1)"
    pmText = 15,           // "%1"
    pmUnterminatedString = 16,
    pmIllegalCharacter = 17, // "Illegal character in input file: '%1'", the code is appended
    pmExpressionExpected = 19,
    pmStringExpected = 20,
    pmCommaSemicolonExpected = 21,
    pmExpected = 23, // "'%1' expected but '%2' found"
    pmUndeclaredIdentifier = 26,
    pmSemicolonExpected = 28,
    pmColonExpected = 31,
    pmPeriodExpected = 40,
    pmOpenAtEnd = 41,     // "Unexpected end of file in comment started on line %1"
    pmUnexpectedEnd = 42, // "Statement expected but end of file found"
    pmUnusedChars = 43,   // "Line too long, unused chars"
    pmTooManyErrors = 49, // "Compilation terminated; too many errors"
};

// The message for an expression that gives no value (the empty vector), as x
// or sum() do: such a text reads as one that does not parse.
inline constexpr std::string_view NoValueText = "Expression has no value.";

// Bracket, call and "not" nesting that the parser follows before it stops with a
// message, so that no text can exhaust the stack.
inline constexpr int MaxExpressionNesting = 256;
// Messages after which the "too many errors" message is added (once).
inline constexpr int ParserErrorLimit = 100;

// One node of the expression tree: a number leaf, or a call of a registered
// function with its arguments (an empty argument slot is nullptr). A leaf may be
// an argument of several calls. Nodes, their argument lists and their names live
// in the tree's storage, which the parser owns and frees as a whole: a node holds
// no memory of its own.
struct TNode {
    std::string_view Operation; // "Number", or the name of the function as typed
    Extended Num = 0;           // the value of a number leaf
    std::span<TNode* const> Args;

    TNode() = default;
    TNode(const TNode&) = delete;
    TNode& operator=(const TNode&) = delete;

    bool IsNumber() const { return Operation == "Number"; }
    S4 ArgCount() const { return static_cast<S4>(Args.size()); }
};
// A node in the parser's tree storage, valid until the parser's next reading.
using PNode = TNode*;

// Evaluates a tree: arguments first to last, then the function by name through the
// registry. No node gives the empty vector. Iterative: the depth of the tree does
// not matter.
TVector EvaluateNode(const TNode* Node);

class TDParser {
public:
    // Reads Size UTF-16 characters at Buffer, which the caller keeps alive.
    TDParser(const char16_t* Buffer, S4 Size);
    // Reads a UTF-8 text; the parser keeps its own UTF-16 copy.
    explicit TDParser(std::string_view Line);
    // Reads the whole file as text (an unreadable file reads as an empty text).
    static std::unique_ptr<TDParser> CreateFromFile(const TFileName& FileName);
    // Makes the final checks (unused text, unexpected end, open string or comment),
    // which add messages to the attached list.
    ~TDParser();
    TDParser(const TDParser&) = delete;
    TDParser& operator=(const TDParser&) = delete;

    // Tokens
    void ReadInput();
    std::string NextToken();
    S4 SourcePos() const { return BufRI; }
    bool Compare(std::u16string_view S);
    void SkipBlanks();
    void Skip(S4 CharCount);
    void SkipLine();
    void ReadToChar(char16_t C);
    void ReadToString(std::u16string_view S);
    void ReadToNewLine();
    void LetterCharTable();

    // Checked readers: on a match they read the next token, otherwise they add a
    // message and do not read.
    bool ReadInputType(TInput I);
    bool ReadConstS();
    bool ReadSemicolon();
    bool ReadCommaSemicolon();
    bool ReadPeriod();
    bool ReadColon();
    // Reads the next token whether the current one was a line end or not.
    bool NextLine();

    // Value readers: the value of the current token, then the next token is read.
    S4 GetInt();
    S4 GetIntE();
    std::string GetStr();
    TDateTime GetDate();

    // Expressions
    Extended ReadFA(Extended MinVal, Extended DefVal, Extended MaxVal);
    S4 ReadSG(S4 MinVal, S4 DefVal, S4 MaxVal);
    Extended TokenFloat();
    S4 TokenInt();
    bool TokenSymbolIs(std::string_view S) const { return false; }
    S4 ReadSGFast(S4 MinVal, S4 DefVal, S4 MaxVal);
    U4 ReadMs(U4 MinVal, U4 DefVal, U4 MaxVal);
    // Parses an expression at the current token, continuing from Left.
    PNode NodeE(PNode Left);
    // The tree of the last ReadFA.
    const TNode* ExpressionTree() const { return FExpressionTree; }

    // Adds message Index with up to two parameters at the current position.
    void AddMes(int Index);
    void AddMes(int Index, const std::string& P1);
    void AddMes(int Index, const std::string& P1, const std::string& P2);

    // The separators by their UTF-8 text (the first character of each; an empty
    // text for none).
    void SetSeparators(std::string_view Decimal, std::string_view Thousand);
    // The current token's text as UTF-8.
    std::string IdText() const;
    bool Terminated() const { return FTerminated; }

    // The text and the read position
    S4 StartBufRI = 0;
    TCommentMark Marks = maNone;
    S4 LineStart = 0;
    S4 LinesL = 0;
    bool LineBegin = true;
    S4 BracketDepth = 0;
    U4 ProblemCount = 0;

    TInputFormat InputFormat = ifIO;
    TParserMessages* Messages = nullptr; // borrowed; nothing is recorded while it is null
    TCharTable CharTable;

    // The current token
    TInput InputType = itEmpty;
    std::u16string Id;
    Extended InReal = 0;
    S4 InInteger = 0;

    // Options
    bool EnableMarks = false;
    bool EnableString = false;
    bool EnableReturn = false;
    bool FloatNumber = true; // "." is a decimal point even when it is not DecimalSep
    S4 EnableSpace = 0;
    std::u16string StringSep = u"'";
    std::u16string LineMark = u"//";
    std::u16string GlobalMarkS0 = u"{", GlobalMarkS1 = u"(*";
    std::u16string GlobalMarkF0 = u"}", GlobalMarkF1 = u"*)";
    S4 MaxIdentSize = 2147483647;
    char16_t DecimalSep = 0; // 0: none
    char16_t ThousandSep = 0;

private:
    struct TNesting;

    bool AtEnd() const { return BufRI >= BufRC; }
    char16_t At(S4 Pos) const { return Pos >= 0 && Pos < BufRC ? BufR[Pos] : char16_t(0); }
    bool BeginsHere(std::u16string_view S) const;
    void CountLineEnd(); // at a CR or LF: moves past CR LF, CR or LF and counts the line
    // The digits of a plain decimal number (no colon): the value is Digits, read
    // as an integer, times 10^Exponent.
    struct TDecimal {
        bool Plain = false;
        std::string Digits;
        S8 Exponent = 0;
    };
    void ReadNumber();
    Extended ReadDigits(int Base, bool AllowSign, TDecimal* Decimal);
    bool IsGroupSeparator(char16_t C) const;
    bool RestIsBlank() const;
    void Stop();
    void GiveUp();
    void AddText(int Index, std::string Text);

    PNode NodeTerm();
    PNode NodePowerTerm();
    PNode NodeFactor(); // a factor with its postfix "!"
    PNode NodeF();
    PNode NodeCall();
    PNode NewNode(std::string_view Operation, std::span<TNode* const> Args);
    PNode NewLeaf(Extended Value);
    PNode NewCall(std::string_view Operation, PNode A, PNode B);
    PNode NewCall(std::string_view Operation, PNode A);
    // A copy of Name in the tree's storage.
    std::string_view KeepName(std::string_view Name);

    std::u16string BufString;
    const char16_t* BufR = nullptr;
    S4 BufRI = 0;
    S4 BufRC = 0;
    bool FTerminated = false;
    bool FStopped = false;
    bool FColonEndsNumber = false; // while a duration is read: its parts are separate numbers
    int FNesting = 0;
    S4 FMarkLine = 0; // line where the open string or comment began
    // Bump allocation for the nodes, which are never freed one by one. A long
    // text makes millions of them, and there every fresh page of memory costs a
    // fault: the storage grows in large blocks, placed in large pages.
    class TTreeStorage {
    public:
        TTreeStorage() = default;
        TTreeStorage(const TTreeStorage&) = delete;
        TTreeStorage& operator=(const TTreeStorage&) = delete;
        ~TTreeStorage() { Clear(); }
        void* Allocate(size_t Size, size_t Alignment);
        void Clear();

    private:
        struct TBlock {
            void* Data;
            size_t Size;
        };
        std::vector<TBlock> FBlocks;
        uintptr_t FNext = 0, FEnd = 0;
    };
    TTreeStorage FTreeMemory;
    std::vector<PNode> FOpenArgs; // the arguments read so far of the calls being read
    static constexpr int LeafCacheBits = 6;
    std::array<PNode, 1 << LeafCacheBits> FLeafCache{}; // number leaves by a hash of their value
    PNode FExpressionTree = nullptr;
};
