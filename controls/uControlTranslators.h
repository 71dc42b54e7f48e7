#pragma once

// The dictionary's translation of this layer's controls (the captions of
// labels and buttons, the column captions of grid views) and the switch of
// languages while windows are open: every window keeps the English texts it
// was made with, so that each switch translates from them (English gives them
// back), and buttons widen to their translated captions.

#include <functional>

class TButton;
class TComponent;
class TDictionary;
class TForm;
class TMenuItem;

// Registers the translators with the dictionary once; later calls do nothing.
void RegisterControlTranslators();

// Records the English texts of a window and of everything it owns: captions,
// hints, menu items, labels, combo box items, column captions. A text recorded
// before stays, unless something other than a translation changed it since.
void KeepOriginalTexts(TComponent* Root);
// Records the texts, then translates the window into the present language.
void TranslateWindow(TForm* Form);
// Translates the window anew from its recorded texts into the present language
// (English gives them back).
void RetranslateWindow(TForm* Form);

// Chooses a language (an index of the dictionary's languages, -1 English):
// its entries are read, every open window is translated anew from its English
// texts, the language menu shows the choice and the handlers below run.
void SwitchLanguage(TDictionary& Dictionary, int LanguageIndex);
// Makes the items of the dictionary's language menu switch this way.
void InstallLanguageSwitch(TDictionary& Dictionary);

// A caption wider than its button widens it; the buttons to its right in the
// same row move along, and a window too narrow for the row grows.
void FitButton(TButton& Button);

// Runs after every switch (windows refit what depends on text widths).
int AddLanguageChangeHandler(std::function<void()> Handler);
void RemoveLanguageChangeHandler(int Handle);
