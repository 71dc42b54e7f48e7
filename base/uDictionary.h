#pragma once

// Translation of the user interface's English texts through one language file
// per language: "Languages/<Language>.csv" beside the program, two columns
// (English text, translation). English has no file.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/uTypes.h"

class TComponent;
class TDIniFile;
class TForm;
class TMenuItem;

struct TDictEntry {
    std::string En;
    std::string Other;
};

enum TLoaded : U1 { loNo, loProcess, loYes };

class TDictionary {
public:
    // Lists the language files and registers RWLanguage with the options file
    // (which reads the stored choice); without an options file the system's
    // language is taken. Also routes the formatting unit's words through
    // TranslateText.
    TDictionary();
    // Unregisters RWLanguage when the frame has not done so.
    ~TDictionary();
    TDictionary(const TDictionary&) = delete;
    TDictionary& operator=(const TDictionary&) = delete;

    // "Options", "Language": the language's name, "English" for English.
    void RWLanguage(bool Save);

    // The text without accelerator marks, with every entry's English text that
    // stands as a whole word in it replaced by its translation (never inside
    // another entry's translation), within a bound on the result's length.
    std::string Translate(const std::string& Line);
    void TranslateTexts(std::vector<std::string>& Texts);

    // TranslateMenu to CreateLanguageMenu are defined in controls/uFormTranslation.cpp:
    // they bind to the toolkit, which this library does not link.
    // The captions of every sub-item, through all levels; a translated caption
    // keeps an accelerator mark (the original letter when it still occurs).
    void TranslateMenu(TMenuItem* Src);
    // A control's hint, then its caption, label, items or the like.
    void TranslateComponent(TComponent* Component);
    // The caption (except for the main window "fMain") and every owned component.
    void TranslateForm(TForm* Form);
    // A "Language" item with one radio item per language (its Tag: the index
    // into AvailableLanguages, -1 for English), the present one checked; the
    // menu must outlive the dictionary. What a click does is the caller's.
    void CreateLanguageMenu(TMenuItem* Menu);
    // Translates a text file and its name, writing the result beside it: under
    // the translated name when the name changed (only a plain file name is
    // taken), else under the name with "En" before the extension.
    bool TranslateFile(const TFileName& FileName);

    bool English() const { return LanguageIndex < 0 || LanguageIndex >= AvailableLanguageCount; }

    // The chosen language, an index into AvailableLanguages; -1 is English.
    int LanguageIndex = 0;
    std::vector<TFileName> AvailableLanguages;
    int AvailableLanguageCount = 0;
    // The system's language: its index, -1 for English, -2 when it has no file.
    int DefaultLanguageIndex = -2;
    std::vector<TDictEntry> Entries;
    int EntryCount = 0;
    TLoaded Loaded = loNo;
    TMenuItem* LanguageMenuItem = nullptr;

private:
    void LoadEntries();
    void TranslateMenuCaption(TMenuItem* Item);
    void CheckLanguageItem();
    // Set by CreateLanguageMenu, so that reading the setting checks the item of the language read.
    std::function<void()> FCheckLanguageItem;

    TDIniFile* FIni = nullptr;
    std::vector<int> AIndex;
    std::vector<U4> AValue;
    std::vector<std::u16string> FUpperEn;
    std::vector<std::u16string> FOther;
};

// The program's dictionary; the frame creates it after the options file.
std::unique_ptr<TDictionary>& Dictionary();
// Translate of the dictionary, or the line unchanged when there is none.
std::string TranslateText(const std::string& Line);

// The system's language named in English ("German"), from LC_ALL, LC_MESSAGES
// or LANG; "English" for the C locale.
std::string SystemLanguageName();

// Translation of component kinds of later layers (the library's labels,
// buttons, grid views). A translator returns true when it handled the component.
// Defined with TranslateComponent in controls/uFormTranslation.cpp.
using TComponentTranslator = std::function<bool(TDictionary& Dictionary, TComponent* Component)>;
void RegisterComponentTranslator(TComponentTranslator Translator);
