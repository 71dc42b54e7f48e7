/*
 * Carries messages to the log and to the user. The Report routines write the main log first and
 * then reach PostMessageToWindow, directly or through ShowDlg, which turns a button set into
 * captions and the returned index back into a button. PostMessageToWindow counts errors, copies
 * the window hook and runs it through CallOnMainThread. Both hooks and the main thread's id share
 * one mutex, held just long enough to set or copy them. A missing answer travels back as -1 and
 * ends as dbCancel or false.
 */
#include "base/uMsg.h"

#include "base/uEscape.h"
#include "base/uLog.h"
#include "base/uOutputFormat.h"
#include "base/uStrings.h"
#include "platform/os/ProcessSpawn.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Mutex guards the other three fields. MainThread is the id of no thread until
// SetMainThreadCallHook runs.
struct THooks {
    std::mutex Mutex;
    TMessageWindowHook Window;
    TMainThreadCallHook MainThreadCall;
    std::thread::id MainThread;
};

// Built on first use, so code that sets a hook or posts a message during static initialization
// finds it ready.
THooks& Hooks() {
    static THooks H;
    return H;
}

int DefaultWindow(const std::string& Text, const TArrayOfString& Params, bool, TMessageLevel Level,
                  const TArrayOfString&, U2, std::size_t) {
    const std::string Line = MessageLine(Text, Params, Level) + "\n";
    std::fwrite(Line.data(), 1, Line.size(), stderr);
    std::fflush(stderr);
    return -1;
}

// The message window's form with a button set: captions in TDlgButton order, the answer mapped back.
TDlgButton ShowDlg(const std::string& Text, const TArrayOfString& Params, TMessageLevel Level, TDlgButtons Buttons,
                   std::size_t LiteralFrom = std::string::npos) {
    TArrayOfString Captions;
    std::vector<TDlgButton> Order;
    // Runs in enum order, however the set was written, so {dbIgnore, dbRetry} still puts Retry
    // first. Captions and Order grow together and share their indexes.
    for (int B = 0; B < DlgButtonCount; ++B) {
        if (!Buttons.Contains(static_cast<TDlgButton>(B))) continue;
        Captions.emplace_back(DlgButtonCaptions[B]);
        Order.push_back(static_cast<TDlgButton>(B));
    }
    const int Answer = PostMessageToWindow(Text, Params, false, Level, Captions, 15, LiteralFrom);
    // For {dbRetry, dbIgnore} index 0 gives dbRetry. An index of -1 or past the end gives
    // dbCancel, even when the set has no Cancel button.
    return Answer >= 0 && Answer < static_cast<int>(Order.size()) ? Order[Answer] : dbCancel;
}

} // namespace

void SetMessageWindowHook(TMessageWindowHook Hook) {
    std::lock_guard Lock(Hooks().Mutex);
    Hooks().Window = std::move(Hook);
}

namespace {
std::atomic<std::size_t> ErrorsPosted{0};
} // namespace

std::size_t ErrorMessagesPosted() {
    return ErrorsPosted;
}

int PostMessageToWindow(const std::string& Text, const TArrayOfString& Params, bool Retry, TMessageLevel Level,
                        const TArrayOfString& Buttons, U2 TimeLeft, std::size_t LiteralFrom) {
    // Counted before the window is tried, so an error counts even if the window then fails.
    // LogException writes only to the log and does not count here.
    if (Level == mlError || Level == mlFatalError) ++ErrorsPosted;
    // The copy is called with the mutex released: a hook that posts another message would
    // otherwise lock the same non-recursive mutex twice and deadlock.
    TMessageWindowHook Hook;
    {
        std::lock_guard Lock(Hooks().Mutex);
        Hook = Hooks().Window;
    }
    int Answer = -1;
    // A message never raises: a window that fails counts as closed without an answer.
    try {
        // The lambda holds references to Answer and the arguments, so an installed main-thread
        // hook must not return before the call has run.
        CallOnMainThread([&] {
            Answer = Hook ? Hook(Text, Params, Retry, Level, Buttons, TimeLeft, LiteralFrom)
                          : DefaultWindow(Text, Params, Retry, Level, Buttons, TimeLeft, LiteralFrom);
        });
    } catch (const std::exception& E) {
        LogException(E);
        Answer = -1;
    } catch (...) {
        Answer = -1;
    }
    return Answer;
}

std::string JoinMessageLines(const std::string& Text) {
    const auto Blank = [](char C) { return C == ' ' || C == '\t'; };
    const auto Break = [](char C) { return C == '\r' || C == '\n'; };
    std::string Result;
    bool FirstBreak = true;
    for (std::size_t I = 0; I < Text.size();) {
        if (!Break(Text[I])) {
            Result += Text[I++];
            continue;
        }
        // A run of line breaks with the blanks around it is one separator.
        while (!Result.empty() && Blank(Result.back())) Result.pop_back();
        while (I < Text.size() && (Break(Text[I]) || Blank(Text[I]))) ++I;
        // Breaks at the very start or end of the text leave no separator.
        if (Result.empty() || I == Text.size()) continue;
        // "Cannot open\n a.txt\nSkipped" becomes "Cannot open: a.txt; Skipped". Punctuation also
        // uses up the first break: "Failed.\nA\nB" becomes "Failed. A; B".
        if (std::string_view(".:;,!?").find(Result.back()) != std::string_view::npos)
            Result += ' ';
        else
            Result += FirstBreak ? ": " : "; ";
        FirstBreak = false;
    }
    return Result;
}

std::string MessageLine(const std::string& Text, const TArrayOfString& Params, TMessageLevel Level) {
    // The text's own line breaks become separators; those inside a parameter (a name holding
    // one) stay visible as escapes, so the name reads exactly.
    return DateTimeToText(LocalNow(), 3, ofIO) + "\t" + MessageLevelNames[Level].front() + "\t" +
           AddEscape(ReplaceParams(JoinMessageLines(Text), Params), true);
}

void SetMainThreadCallHook(TMainThreadCallHook Hook) {
    std::lock_guard Lock(Hooks().Mutex);
    Hooks().MainThreadCall = std::move(Hook);
    // The calling thread is recorded even for an empty hook, so call this on the main thread.
    Hooks().MainThread = std::this_thread::get_id();
}

// Call runs after the mutex is released, so it may post messages or come back here itself.
void CallOnMainThread(const std::function<void()>& Call) {
    TMainThreadCallHook Hook;
    bool OnMain;
    {
        std::lock_guard Lock(Hooks().Mutex);
        Hook = Hooks().MainThreadCall;
        OnMain = Hooks().MainThread == std::this_thread::get_id();
    }
    if (Hook && !OnMain)
        Hook(Call);
    else
        Call();
}

std::string ReplaceParams(const std::string& Text, const TArrayOfString& Params) {
    // One pass from left to right: a parameter's own text (an address holding "%20") is never
    // searched for markers. A marker is "%" and one digit, so "%10" is the first parameter
    // followed by "0"; "%0" and markers of missing parameters stay as written.
    std::string Result;
    Result.reserve(Text.size());
    for (std::size_t I = 0; I < Text.size(); ++I) {
        const std::size_t Number = Text[I] == '%' && I + 1 < Text.size() && Text[I + 1] >= '1' && Text[I + 1] <= '9'
                                       ? static_cast<std::size_t>(Text[I + 1] - '0')
                                       : 0;
        // Only the "%" is copied here; the next character gets its own turn. With the parameter a,
        // "%%1" therefore gives "%'a'".
        if (Number == 0 || Number > Params.size()) {
            Result += Text[I];
            continue;
        }
        Result += "'" + Params[Number - 1] + "'";
        ++I;
    }
    return Result;
}

void ReportMessageParams(TMessageLevel Level, const std::string& Text, const TArrayOfString& Params) {
    MainLogAdd(ReplaceParams(Text, Params), Level);
    ShowDlg(Text, Params, Level, {dbOK});
}

void ReportInformation(const std::string& Text) {
    ReportMessageParams(mlInformation, Text, {});
}
void ReportWarning(const std::string& Text) {
    ReportMessageParams(mlWarning, Text, {});
}
void ReportWarningParams(const std::string& Text, const TArrayOfString& Params) {
    ReportMessageParams(mlWarning, Text, Params);
}
void ReportWarningLines(const std::string& Text, const TArrayOfString& Lines) {
    std::string Whole = Text;
    // Each line is a copy, because its breaks are overwritten; a break left inside would look like
    // the start of another line.
    for (std::string Line : Lines) {
        std::replace_if(
            Line.begin(), Line.end(), [](char C) { return C == '\r' || C == '\n'; }, ' ');
        Whole += "\n" + Line;
    }
    // Without parameters the log's and standard error's forms take the lines as they are.
    MainLogAdd(Whole, mlWarning);
    // The literal part starts at the line break that follows Text: for a Text of 5 bytes, at byte
    // 5.
    ShowDlg(Whole, {}, mlWarning, {dbOK}, Text.size());
}
void ReportError(const std::string& Text) {
    ReportMessageParams(mlError, Text, {});
}
void ReportErrorParams(const std::string& Text, const TArrayOfString& Params) {
    ReportMessageParams(mlError, Text, Params);
}

void ReportSystemError(int ErrorCode) {
    // Code 0 means no failure, so nothing is logged or shown.
    if (ErrorCode == 0) return;
    ReportError(SystemErrorText(ErrorCode));
}

void LogException(const std::exception& E, std::string_view SenderClassName) {
    std::string Text = E.what();
    if (!SenderClassName.empty()) Text = ReplaceParams(Text + " in class %1", {std::string(SenderClassName)});
    MainLogAdd(Text, mlFatalError);
}

bool AskErrorQuestion(const std::string& Text) {
    MainLogAdd(Text, mlError);
    // Ignore and a window closed without an answer both give false, so a caller's retry loop ends.
    return ShowDlg(Text, {}, mlError, {dbRetry, dbIgnore}) == dbRetry;
}

std::string SystemErrorText(int ErrorCode) {
    std::string Text = platform::ErrorText(ErrorCode);
    TrimWhite(Text);
    // The cast prints a negative code as its unsigned value: -1 reads 4294967295.
    return "Error Code " + std::to_string(static_cast<unsigned>(ErrorCode)) + " - " + Text;
}

std::string SystemErrorCause(const platform::Error& Failure) {
    return Failure.Cause.empty() ? SystemErrorText(Failure.Code) : Failure.Cause;
}

std::string SystemErrorText(const platform::Error& Failure) {
    // Only the suffix goes through ReplaceParams, so a "%1" inside the cause stays as it is.
    return SystemErrorCause(Failure) + ReplaceParams(" at %1", {Failure.Path});
}

TDlgButton AskConfirmation(const std::string& Text, TDlgButtons Buttons) {
    // Without an answer this is dbCancel, so callers must handle that value even if they did not
    // offer it.
    return ShowDlg(Text, {}, mlConfirmation, Buttons);
}

void ReportIOError(const TFileName& FileName, int ErrorCode) {
    ReportIOErrorText(FileName, SystemErrorText(ErrorCode));
}

bool AskIOErrorRetry(const TFileName& FileName, int ErrorCode) {
    return AskIOErrorTextRetry(FileName, SystemErrorText(ErrorCode));
}

void ReportIOErrorText(const TFileName& FileName, const std::string& ErrorText) {
    MainLogAdd(ErrorText + ": " + FileName, mlError);
    // The name travels as a parameter, so a "%1" within it is not taken for a marker.
    PostMessageToWindow(ErrorText + "\n%1", {FileName}, false, mlError, {std::string(DlgButtonCaptions[dbOK])}, 15);
}

bool AskIOErrorTextRetry(const TFileName& FileName, const std::string& ErrorText) {
    MainLogAdd(ErrorText + ": " + FileName, mlError);
    const int Answer =
        PostMessageToWindow(ErrorText + "\n%1", {FileName}, true, mlError,
                            {std::string(DlgButtonCaptions[dbRetry]), std::string(DlgButtonCaptions[dbIgnore])}, 15);
    // Index 0 is Retry, the first caption passed above; Ignore (1) and no answer (-1) both give
    // false.
    return Answer == 0;
}
