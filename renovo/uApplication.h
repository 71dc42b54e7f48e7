#pragma once

// Renovo's record of a managed application and the one list of them, with its lookups.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/uTypes.h"
#include "evaluator/uProjectVersion.h"

enum TUpdateMode : U1 { umUnknown, umDisabled, umManual, umAuto };
enum TApplicationStatus : U1 { asUnknown, asUpdated, asLocalOlder, asLocalNewer, asError, asDeleteMe };

inline constexpr std::array<std::string_view, 4> UpdateModeIdentifiers{"umUnknown", "umDisabled", "umManual", "umAuto"};
inline constexpr std::array<std::string_view, 6> ApplicationStatusIdentifiers{
    "asUnknown", "asUpdated", "asLocalOlder", "asLocalNewer", "asError", "asDeleteMe"};

// "Unknown", "Disabled", "Manual", "Auto".
const TArrayOfString& UpdateModeNames();
// "Unknown", "Updated", "Local Older", "Local Newer", "Error", "Delete Me".
const TArrayOfString& ApplicationStatusNames();

struct TMyApplication {
    S4 Id = 0;
    std::string Name;
    // Names the package (InternalName + ".zip") and its folders on the server and in the temporary folder.
    std::string InternalName;
    // As stored: may be relative to the program folder or hold %VARIABLES%.
    TFileName ExeFileName;
    TProjectVersion LocalVersion{};
    TProjectVersion RemoteVersion{};
    TUpdateMode UpdateMode = umUnknown;
    // The application's own base address; empty for the default.
    std::string Web;
    TApplicationStatus Status = asUnknown;
    // Bytes of the last package downloaded.
    S8 Size = 0;
    // Last update by this program; 0 = never.
    TDateTime Updated = 0;
    TDateTime Created = 0;
    // The table the row was read from (empty for rows added by hand); a reload
    // of that table replaces its rows.
    TFileName TableFileName;
    // The status fields as this process last read them from the status file or
    // wrote them there: a field that differs from its stored value was changed
    // here, and only such fields overwrite what the file holds.
    struct TStoredStatus {
        TUpdateMode UpdateMode = umUnknown;
        TProjectVersion LocalVersion{};
        TProjectVersion RemoteVersion{};
        S8 Size = 0;
        TDateTime Updated = 0;
    } Stored;
    // The row's identity while the program runs (never stored): unique, kept
    // when its table is read again (matched by Id), so rows added by hand with
    // the same Id stay apart. 0 until ApplicationKey gives one.
    U8 Key = 0;
};

// The one list, in the order rows were read or added. A pointer into it stays
// valid until the list changes; code that shows a message or processes
// messages finds its row again by key afterwards.
std::vector<TMyApplication>& Applications();
// The row's key, given now when it has none.
U8 ApplicationKey(TMyApplication& Application);
// The row with this key; nullptr when it is gone.
TMyApplication* FindApplicationByKey(U8 Key);

TMyApplication* FindApplication(S4 Id);
// Index of Text in Names (exact); 0 when it is not there.
int FindNameIndex(const std::string& Text, const TArrayOfString& Names);
// An Id as the tables and the status file hold it, read leniently and without a message.
S4 ReadApplicationId(const std::string& Field);

// Set by the program's entry.
TFileName& DefaultApplicationsFileName();
TFileName& UserApplicationsFileName();
