#include "platform/ui/ToolkitPreferences.h"

#include <FL/Fl.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Preferences.H>

namespace {

// FLTK 1.3 has no interface for either: it reads its options on first use from both preference
// files (creating and writing them), and its file chooser opens the user's file when it is first
// made. Their private statics are reached through explicit instantiations, where access checks do
// not apply.
unsigned char* OptionsReadFlag();
unsigned char* OptionValues();
Fl_Preferences** ChooserPreferences();

template <unsigned char* Flag> struct TOptionsReadFlag {
    friend unsigned char* OptionsReadFlag() { return Flag; }
};
template struct TOptionsReadFlag<&Fl::options_read_>;

template <unsigned char (*Values)[Fl::OPTION_LAST]> struct TOptionValues {
    friend unsigned char* OptionValues() { return *Values; }
};
template struct TOptionValues<&Fl::options_>;

template <Fl_Preferences** Preferences> struct TChooserPreferences {
    friend Fl_Preferences** ChooserPreferences() { return Preferences; }
};
template struct TChooserPreferences<&Fl_File_Chooser::prefs_>;

} // namespace

namespace platform {

void KeepToolkitPreferencesInMemory() {
    unsigned char& Read = *OptionsReadFlag();
    if (Read) return;
    unsigned char* Values = OptionValues();
    // FLTK's own defaults, but for GTK's file dialog.
    Values[Fl::OPTION_ARROW_FOCUS] = 0;
    Values[Fl::OPTION_VISIBLE_FOCUS] = 1;
    Values[Fl::OPTION_DND_TEXT] = 1;
    Values[Fl::OPTION_SHOW_TOOLTIPS] = 1;
    Values[Fl::OPTION_FNFC_USES_GTK] = 0;
    Read = 1;
    // A group of the run-time store, which is never written to a file.
    Fl_Preferences*& Chooser = *ChooserPreferences();
    if (!Chooser) Chooser = new Fl_Preferences(static_cast<Fl_Preferences*>(nullptr), "filechooser");
}

} // namespace platform
