#pragma once

// A text pattern typed by the user and the test whether a text matches it.
// Texts and pattern are compared in a normalised form (letter case and
// diacritic marks optionally dropped). The intelligent mode also finds the
// pattern inside the text or as word beginnings: "t i m p" finds
// "this is my pen".

#include "base/uCharset.h"
#include "platform/ui/Component.h"

#include <string>
#include <string_view>

class TTextFilter : public TObject {
public:
    TTextFilter();

    // The defaults, then OnUpdate.
    void Clear();
    bool IsEmpty() const { return FPattern.empty(); }

    const std::string& Pattern() const { return FPattern; }
    bool IgnoreCaseSensitive() const { return FIgnoreCaseSensitive; }
    bool IgnoreDiacriticMarks() const { return FIgnoreDiacriticMarks; }
    // Kept and reported; the matching does not use it.
    bool WholeWords() const { return FWholeWords; }
    bool IntelligentMode() const { return FIntelligentMode; }

    // Each fires OnUpdate when the value changes.
    void SetPattern(const std::string& Value);
    void SetIgnoreCaseSensitive(bool Value);
    void SetIgnoreDiacriticMarks(bool Value);
    void SetWholeWords(bool Value);
    void SetIntelligentMode(bool Value);

    // The form in which texts and the pattern are compared.
    virtual std::string NormalizeText(std::string_view Text) const;
    bool Accept(std::string_view Text) const;

    TNotifyEvent OnUpdate;

private:
    friend class TTextMatcher;
    void SetDefaults();
    void Changed();
    // The normalised pattern, made again when it depends on the locale and
    // that is no longer the one it was made in.
    const std::string& NormalizedPattern(const std::string& Locale) const;
    // NormalizeText into Out, upper-casing with Caser.
    void NormalizeInto(std::string_view Text, std::string& Out, const TUpperCaser& Caser) const;

    std::string FPattern;
    bool FIgnoreCaseSensitive = true;
    bool FIgnoreDiacriticMarks = true;
    bool FWholeWords = false;
    bool FIntelligentMode = true;
    // The normalised pattern of the last Accept and the locale it was made in;
    // every change of pattern or option drops it.
    mutable std::string FNormalizedPattern;
    mutable std::string FNormalizedLocale;
    mutable bool FPatternNormalized = false;
};

// Tests many texts against one filter, as Accept does: the locale and the
// normalised pattern are taken once and the texts normalised into one buffer.
// The filter must not change while the matcher lives.
class TTextMatcher {
public:
    explicit TTextMatcher(const TTextFilter& Filter);
    bool Accept(std::string_view Text);

private:
    const TTextFilter& FFilter;
    TUpperCaser FCaser;
    // The filter normalises as TTextFilter itself does (no override).
    bool FOwnNormalize;
    const std::string& FPattern;
    // The pattern is one character; it has a space (several words).
    bool FSingle;
    bool FWords;
    std::string FText;
};

// The text with diacritic marks removed: the letters of the windows-1250 set by
// the character-set table (a c with a caron becomes c), other characters by
// their canonical decomposition without its combining marks.
std::string RemoveDiacriticMarks(std::string_view Text);
