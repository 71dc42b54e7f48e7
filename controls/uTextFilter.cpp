#include "controls/uTextFilter.h"

#include "base/uCharset.h"
#include "base/uStrings.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <typeinfo>
#include <unordered_map>

namespace {

// The plain ASCII letter (or sign) of every character of the upper half of
// windows-1250, as the character-set table gives it.
const std::unordered_map<UChar32, char>& Plain1250() {
    static const std::unordered_map<UChar32, char> Map = [] {
        std::unordered_map<UChar32, char> M;
        for (int B = 0x80; B <= 0xFF; ++B) {
            const std::string Byte(1, static_cast<char>(B));
            const std::string Utf8 = ConvertCharsetCopy(Byte, csWindows1250, csUTF8);
            const std::string Ascii = ConvertCharsetCopy(Byte, csWindows1250, csASCII);
            int32_t I = 0;
            UChar32 C;
            U8_NEXT(Utf8.data(), I, static_cast<int32_t>(Utf8.size()), C);
            const auto A = static_cast<unsigned char>(Ascii[0]);
            if (C > 0x7F && C != 0xFFFD && A >= 0x20 && A < 0x7F) M.emplace(C, static_cast<char>(A));
        }
        return M;
    }();
    return Map;
}

void AppendCodePoint(std::string& Out, UChar32 C) {
    char Buffer[U8_MAX_LENGTH];
    int32_t N = 0;
    UBool Error = false;
    U8_APPEND(Buffer, N, U8_MAX_LENGTH, C, Error);
    if (!Error) Out.append(Buffer, static_cast<std::size_t>(N));
}

// A letter outside windows-1250 loses the combining marks of its canonical
// decomposition ("n" for an n with a tilde); one without marks stays as it is.
bool AppendWithoutMarks(std::string& Out, UChar32 C) {
    static const icu::Normalizer2* const Nfd = [] {
        UErrorCode Status = U_ZERO_ERROR;
        const icu::Normalizer2* N = icu::Normalizer2::getNFDInstance(Status);
        return U_SUCCESS(Status) ? N : nullptr;
    }();
    if (!Nfd) return false;
    icu::UnicodeString Decomposed;
    if (!Nfd->getDecomposition(C, Decomposed)) return false;
    icu::UnicodeString Base;
    for (int32_t I = 0; I < Decomposed.length();) {
        const UChar32 D = Decomposed.char32At(I);
        if (u_charType(D) != U_NON_SPACING_MARK) Base.append(D);
        I += U16_LENGTH(D);
    }
    if (Base.isEmpty()) return false;
    std::string Utf8;
    Base.toUTF8String(Utf8);
    Out += Utf8;
    return true;
}

// The first character (code point) of a UTF-8 text and its length in bytes; 0
// for an empty text.
std::string_view FirstCharacter(std::string_view Text) {
    if (Text.empty()) return {};
    int32_t I = 0;
    UChar32 C;
    U8_NEXT(Text.data(), I, static_cast<int32_t>(Text.size()), C);
    return Text.substr(0, static_cast<std::size_t>(I));
}

// The word at Index up to the next space; Index moves past that space. At the
// end of the text the words are empty.
std::string_view NextWord(std::string_view Text, std::size_t& Index) {
    if (Index >= Text.size()) {
        Index = Text.size() + 1;
        return {};
    }
    const std::size_t Found = Text.find(' ', Index);
    const std::size_t End = Found == std::string_view::npos ? Text.size() : Found;
    const std::string_view Word = Text.substr(Index, End - Index);
    Index = End + 1;
    return Word;
}

// Every word of the pattern, in step with the words of the text, begins its word.
bool WordsBegin(std::string_view Pattern, std::string_view Text) {
    std::size_t PatternIndex = 0;
    std::size_t TextIndex = 0;
    while (PatternIndex < Pattern.size()) {
        const std::string_view PatternWord = NextWord(Pattern, PatternIndex);
        const std::string_view TextWord = NextWord(Text, TextIndex);
        if (!TextWord.starts_with(PatternWord)) return false;
    }
    return true;
}

// Text with its diacritic marks removed, appended to Out.
void AppendWithoutDiacriticMarks(std::string_view Text, std::string& Out) {
    const auto& Plain = Plain1250();
    const auto Length = static_cast<int32_t>(Text.size());
    for (int32_t I = 0; I < Length;) {
        const int32_t Start = I;
        UChar32 C;
        U8_NEXT(Text.data(), I, Length, C);
        if (C >= 0 && C < 0x80) {
            Out += static_cast<char>(C);
        } else if (C < 0) {
            Out.append(Text.substr(static_cast<std::size_t>(Start), static_cast<std::size_t>(I - Start)));
        } else if (auto Found = Plain.find(C); Found != Plain.end()) {
            Out += Found->second;
        } else if (!AppendWithoutMarks(Out, C)) {
            AppendCodePoint(Out, C);
        }
    }
}

// The normalised text T matches the normalised pattern P, which is one
// character (Single) or has a space (Words).
bool Matches(std::string_view P, std::string_view T, bool IntelligentMode, bool Single, bool Words) {
    if (!IntelligentMode) return !P.empty() && T.starts_with(P);
    if (P.empty()) return true;
    if (Single) return FirstCharacter(T) == P;
    // Cell texts are short: a plain scan beats a library search per call.
    if (P.size() <= T.size()) {
        const char* const Text = T.data();
        const char Head = P[0];
        const std::size_t Last = T.size() - P.size(), RestSize = P.size() - 1;
        for (std::size_t I = 0; I <= Last; ++I)
            if (Text[I] == Head && std::memcmp(Text + I + 1, P.data() + 1, RestSize) == 0) return true;
    }
    // A pattern of one word begins the text's first word only where it was found.
    return Words && WordsBegin(P, T);
}

} // namespace

std::string RemoveDiacriticMarks(std::string_view Text) {
    // ASCII has no marks to remove.
    if (IsAscii(Text)) return std::string(Text);
    std::string Out;
    Out.reserve(Text.size());
    AppendWithoutDiacriticMarks(Text, Out);
    return Out;
}

TTextFilter::TTextFilter() {
    SetDefaults();
}

void TTextFilter::SetDefaults() {
    FPattern.clear();
    FIgnoreCaseSensitive = true;
    FIgnoreDiacriticMarks = true;
    FWholeWords = false;
    FIntelligentMode = true;
    FPatternNormalized = false;
}

void TTextFilter::Changed() {
    FPatternNormalized = false;
    if (OnUpdate) OnUpdate(this);
}

void TTextFilter::Clear() {
    SetDefaults();
    Changed();
}

void TTextFilter::SetPattern(const std::string& Value) {
    if (FPattern == Value) return;
    FPattern = Value;
    Changed();
}

void TTextFilter::SetIgnoreCaseSensitive(bool Value) {
    if (FIgnoreCaseSensitive == Value) return;
    FIgnoreCaseSensitive = Value;
    Changed();
}

void TTextFilter::SetIgnoreDiacriticMarks(bool Value) {
    if (FIgnoreDiacriticMarks == Value) return;
    FIgnoreDiacriticMarks = Value;
    Changed();
}

void TTextFilter::SetWholeWords(bool Value) {
    if (FWholeWords == Value) return;
    FWholeWords = Value;
    Changed();
}

void TTextFilter::SetIntelligentMode(bool Value) {
    if (FIntelligentMode == Value) return;
    FIntelligentMode = Value;
    Changed();
}

void TTextFilter::NormalizeInto(std::string_view Text, std::string& Out, const TUpperCaser& Caser) const {
    // An ASCII text has no marks to remove.
    if (FIgnoreCaseSensitive && Caser.AssignAscii(Text, Out)) return;
    if (FIgnoreDiacriticMarks && !IsAscii(Text)) {
        Out.clear();
        AppendWithoutDiacriticMarks(Text, Out);
    } else {
        Out.assign(Text);
    }
    if (FIgnoreCaseSensitive) Caser.Apply(Out);
}

std::string TTextFilter::NormalizeText(std::string_view Text) const {
    std::string Result = FIgnoreDiacriticMarks ? RemoveDiacriticMarks(Text) : std::string(Text);
    if (FIgnoreCaseSensitive) UpperCaseInPlace(Result);
    return Result;
}

const std::string& TTextFilter::NormalizedPattern(const std::string& Locale) const {
    // A pattern whose upper case may depend on the locale is normalised again
    // when the locale changed.
    if (!FPatternNormalized || (!FNormalizedLocale.empty() && FNormalizedLocale != Locale)) {
        FNormalizedPattern = NormalizeText(FPattern);
        FNormalizedLocale = IsAsciiWithoutSmallI(FPattern) ? "" : Locale;
        FPatternNormalized = true;
    }
    return FNormalizedPattern;
}

bool TTextFilter::Accept(std::string_view Text) const {
    return TTextMatcher(*this).Accept(Text);
}

TTextMatcher::TTextMatcher(const TTextFilter& Filter)
    : FFilter(Filter), FOwnNormalize(typeid(Filter) == typeid(TTextFilter)),
      FPattern(Filter.NormalizedPattern(FCaser.LocaleName())),
      FSingle(!FPattern.empty() && FirstCharacter(FPattern).size() == FPattern.size()),
      FWords(FPattern.find(' ') != std::string::npos) {}

bool TTextMatcher::Accept(std::string_view Text) {
    // A short ASCII text upper-cases on the stack, where no string is resized.
    char Buffer[64];
    if (FOwnNormalize && FFilter.FIgnoreCaseSensitive && Text.size() <= sizeof Buffer && FCaser.MapAscii(Text, Buffer))
        return Matches(FPattern, std::string_view(Buffer, Text.size()), FFilter.FIntelligentMode, FSingle, FWords);
    if (FOwnNormalize)
        FFilter.NormalizeInto(Text, FText, FCaser);
    else
        FText = FFilter.NormalizeText(Text);
    return Matches(FPattern, FText, FFilter.FIntelligentMode, FSingle, FWords);
}
