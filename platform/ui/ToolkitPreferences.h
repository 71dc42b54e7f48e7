#pragma once

// The toolkit's own preferences (FLTK keeps them in ~/.fltk/ and /etc/fltk/ and writes those
// files whenever it reads them) are kept in memory only: the programs write nothing outside their
// configuration folder and the folders the user chooses.

namespace platform {

// Gives the toolkit its options with their defaults before it reads any file, and its file
// dialog a store that lasts for the run. The dialogs are the toolkit's own, not GTK's, which
// keeps a list of recent files in the home. Runs once; later calls do nothing.
void KeepToolkitPreferencesInMemory();

} // namespace platform
