#pragma once

// Every message to the user: logged first, then shown through the message window hook.
//
// The message window lives in a later subsystem and installs itself with SetMessageWindowHook.
// Until then, or when there is no display, the default hook writes the message to standard error
// in the log's line form and gives no answer (-1): a confirmation returns dbCancel and a retry
// question counts as Ignore, so nothing waits or loops.

#include "base/uLogger.h"
#include "base/uTypes.h"
#include "platform/os/Result.h"

#include <array>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

enum TDlgButton : U1 {
    dbOK,
    dbYes,
    dbYesToAll,
    dbRetry,
    dbIgnore,
    dbAbort,
    dbDelete,
    dbDeleteAll,
    dbNo,
    dbNoToAll,
    dbCancel
};

inline constexpr int DlgButtonCount = dbCancel + 1;

// A set of buttons in 16 bits, bit n for value n: {dbOK} is 1, {dbYes, dbNo} 258, {dbRetry, dbIgnore} 24.
struct TDlgButtons {
    U2 Bits = 0;
    constexpr TDlgButtons() = default;
    constexpr TDlgButtons(std::initializer_list<TDlgButton> Buttons) {
        for (TDlgButton B : Buttons) Bits = static_cast<U2>(Bits | (1u << B));
    }
    constexpr bool Contains(TDlgButton B) const { return (Bits >> B) & 1u; }
    constexpr bool operator==(const TDlgButtons&) const = default;
};

inline constexpr std::array<std::string_view, DlgButtonCount> DlgButtonCaptions{
    "OK", "&Yes", "Yes to &All", "&Retry", "&Ignore", "&Abort", "&Delete", "Delete All", "&No", "N&o to All", "Cancel"};

// The message window's posting: the text with "%1".."%n", its parameters, whether the caller
// repeats on a Retry answer, the level, the button captions, the countdown in seconds and the byte
// of the text from which it is shown exactly as it stands (lines that are not the system's own
// text: neither translated nor read for "%1"; npos for none). Returns the index of the chosen
// caption, or -1 when none was chosen.
using TMessageWindowHook =
    std::function<int(const std::string& Text, const TArrayOfString& Params, bool Retry, TMessageLevel Level,
                      const TArrayOfString& Buttons, U2 TimeLeft, std::size_t LiteralFrom)>;
// An empty hook restores the default (standard error, no answer).
void SetMessageWindowHook(TMessageWindowHook Hook);
// The posting routine as the message routines call it (through the main thread).
int PostMessageToWindow(const std::string& Text, const TArrayOfString& Params, bool Retry, TMessageLevel Level,
                        const TArrayOfString& Buttons, U2 TimeLeft, std::size_t LiteralFrom = std::string::npos);
// How many messages of level mlError or above were posted so far: a run that said one has failed.
std::size_t ErrorMessagesPosted();
// The text on one line: each run of line breaks (with the blanks around it) becomes ": " the first
// time and "; " after that, or a blank where the text before it ends in punctuation.
std::string JoinMessageLines(const std::string& Text);
// The default hook's output line for a message (date and time, level letter, escaped text), one
// line however many the text has.
std::string MessageLine(const std::string& Text, const TArrayOfString& Params, TMessageLevel Level);

// Runs a call on the main thread and waits for it. The window layer installs the hook (on the main
// thread, which this records); without one, or on the main thread itself, the call runs directly.
using TMainThreadCallHook = std::function<void(const std::function<void()>& Call)>;
void SetMainThreadCallHook(TMainThreadCallHook Hook);
void CallOnMainThread(const std::function<void()>& Call);

// "%1", "%2", ... replaced by the parameters in single quotes, in one pass from left to right: each
// marker once, never one inside a parameter's text.
std::string ReplaceParams(const std::string& Text, const TArrayOfString& Params);

void ReportMessageParams(TMessageLevel Level, const std::string& Text, const TArrayOfString& Params);
void ReportInformation(const std::string& Text);
void ReportWarning(const std::string& Text);
void ReportWarningParams(const std::string& Text, const TArrayOfString& Params);
// Text (the system's own) and after it the lines, one a line, shown exactly as they are: a "%20" of
// an address stays, and no word of a name or a server's answer is translated. A line break inside
// a line becomes a blank.
void ReportWarningLines(const std::string& Text, const TArrayOfString& Lines);
void ReportError(const std::string& Text);
void ReportErrorParams(const std::string& Text, const TArrayOfString& Params);
void ReportSystemError(int ErrorCode);
// Logs the exception's message at mlFatalError (with " in class 'Name'" when a sender class is
// given); shows nothing.
void LogException(const std::exception& E, std::string_view SenderClassName = {});
// Retry and Ignore; true only for Retry.
bool AskErrorQuestion(const std::string& Text);
// "Error Code 2 - No such file or directory" (ErrorCode is an errno value).
std::string SystemErrorText(int ErrorCode);
// What a failure says: its own cause, else the text of its errno.
std::string SystemErrorCause(const platform::Error& Failure);
// That with the path it concerns: "Error Code 2 - No such file or directory at '/x/y'".
std::string SystemErrorText(const platform::Error& Failure);
TDlgButton AskConfirmation(const std::string& Text, TDlgButtons Buttons);
void ReportIOError(const TFileName& FileName, int ErrorCode);
bool AskIOErrorRetry(const TFileName& FileName, int ErrorCode);
void ReportIOErrorText(const TFileName& FileName, const std::string& ErrorText);
bool AskIOErrorTextRetry(const TFileName& FileName, const std::string& ErrorText);
