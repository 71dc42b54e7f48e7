/*
 * Splits a command line into arguments and runs the registered handlers they name. ReadCommandLine
 * cuts the text with Tokens and passes the pieces to ProcessParam, which searches the registry and
 * runs the handler through CallHandler; JoinCommandLine goes the other way and follows the same
 * quoting rule. The registry and the hooks are two process-wide objects without locking, so they
 * belong to one thread. Parameters must be registered before a command line is read, whereas the
 * hooks are looked up only when they are needed and can be installed later.
 */
#include "base/uParams.h"

#include "base/uFiles.h"
#include "base/uLog.h"
#include "base/uMsg.h"
#include "base/uStrings.h"
#include "platform/os/FileSystem.h"

#include <exception>
#include <stdexcept>

namespace {

// Built on the first call, so even a registration made during static initialization finds it
// ready.
TParamRegistry& Registry() {
    static TParamRegistry R;
    return R;
}

struct TParamHooks {
    std::function<void()> Minimize;
    std::function<void()> Terminate;
    std::function<void(const std::string&)> Help;
};

TParamHooks& ParamHooks() {
    static TParamHooks H;
    return H;
}

char LowerAscii(char C) {
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

// The registered name is the prefix and the argument the longer text, so "Level=3" and "level3"
// both match a name "Level".
bool BeginsWithNoCase(const std::string& Prefix, const std::string& Text) {
    if (Prefix.size() > Text.size()) return false;
    for (std::size_t I = 0; I < Prefix.size(); ++I)
        if (LowerAscii(Prefix[I]) != LowerAscii(Text[I])) return false;
    return true;
}

// Each end is stripped on its own, whether or not the other has a quote. ProcessParam relies on
// this: Name="a b" loses its closing quote with the whole argument and its opening one with the
// value, which leaves a b. The second empty test covers a text that was a single quote.
void StripOuterQuotes(std::string& Text) {
    if (!Text.empty() && Text.front() == '"') Text.erase(0, 1);
    if (!Text.empty() && Text.back() == '"') Text.pop_back();
}

// Counts UTF-8 characters by passing over continuation bytes (10xxxxxx), so an accented letter of
// two bytes counts as one.
std::size_t CharacterCount(const std::string& Text) {
    std::size_t N = 0;
    for (char C : Text)
        if ((static_cast<unsigned char>(C) & 0xC0) != 0x80) ++N;
    return N;
}

// False, with the reason, when the handler refused the value.
bool CallHandler(const TParamProcedure& Procedure, const std::string& Value, std::string* Refusal = nullptr) {
    if (!Procedure) return true;
    try {
        Procedure(Value);
    } catch (const EParamValueRefused& E) {
        if (Refusal) *Refusal = E.what();
        return false;
    } catch (const std::exception& E) {
        // Only EParamValueRefused refuses an argument. Other exceptions are logged and the
        // argument counts as accepted, so a failing handler does not stop the reading of the
        // command line.
        LogException(E);
    } catch (...) {
        LogException(std::runtime_error("Unknown error in a command-line parameter handler"));
    }
    return true;
}

TArrayOfString Tokens(const std::string& Text) {
    TArrayOfString Result;
    std::string Token;
    bool Quoted = false;
    for (char C : Text) {
        if (C == '"') Quoted = !Quoted;
        // Every blank outside quotes ends a token, so two blanks in a row give an empty one, which
        // ReadCommandLine passes over. An unclosed quote takes the rest of the text into one
        // token.
        if (C == ' ' && !Quoted) {
            Result.push_back(std::move(Token));
            // A moved-from string has an unspecified value, so it is cleared before it is filled
            // again.
            Token.clear();
        } else {
            Token += C;
        }
    }
    Result.push_back(std::move(Token));
    return Result;
}

// True when the tokenizer would not read Arg back as one token as it stands.
bool NeedsQuotes(const std::string& Arg) {
    if (Arg.empty()) return true;
    bool Quoted = false;
    for (char C : Arg) {
        if (C == '"')
            Quoted = !Quoted;
        else if (C == ' ' && !Quoted)
            return true;
    }
    // An odd number of quotes would leave the tokenizer inside quotes and join the following
    // arguments to this one.
    return Quoted;
}

} // namespace

const TParamRegistry& Params() {
    return Registry();
}

void RegisterParam(const std::string& Name, const std::string& Description, TParamProcedure Procedure) {
    std::string Clean;
    for (char C : Name)
        if (C != ' ') Clean += C;
    TParamRegistry& R = Registry();
    // The position the new entry is about to take, so it must be read before the push_backs. The
    // three lists grow together and share this index.
    const int Index = static_cast<int>(R.Names.size());
    if (Clean == "--file") R.FileParamIndex = Index;
    if (Clean == "--number") R.NumberParamIndex = Index;
    R.Names.push_back(Clean);
    R.Descriptions.push_back(Description);
    R.Procedures.push_back(std::move(Procedure));
}

void RegisterHelpParam() {
    RegisterParam("Help", "Displays this help dialog", [](const std::string&) { ShowParamHelp(); });
}

void RegisterDefaultParams() {
    RegisterHelpParam();
    RegisterParam("Minimized", "Minimizes application", [](const std::string&) {
        if (ParamHooks().Minimize) ParamHooks().Minimize();
    });
    RegisterParam("Exit", "Exits program", [](const std::string&) {
        if (ParamHooks().Terminate) ParamHooks().Terminate();
    });
}

void UnregisterAllParams() {
    // Assigning a fresh record also puts both special indexes back to -1; otherwise they would
    // point into empty lists.
    Registry() = TParamRegistry();
}

void SetMinimizeMainFormHook(std::function<void()> Hook) {
    ParamHooks().Minimize = std::move(Hook);
}
void SetTerminateApplicationHook(std::function<void()> Hook) {
    ParamHooks().Terminate = std::move(Hook);
}

std::string ParamHelpText() {
    const TParamRegistry& R = Registry();
    std::string Text = "Parameter\tDescription\n" + std::string(78, '-') + "\n";
    for (std::size_t I = 0; I < R.Names.size(); ++I) Text += R.Names[I] + "\t\t" + R.Descriptions[I] + "\n";
    return Text + ".";
}

void ShowParamHelp() {
    // A copy: the hook may replace itself.
    const std::function<void(const std::string&)> Hook = ParamHooks().Help;
    if (Hook)
        Hook(ParamHelpText());
    else
        ReportInformation(ParamHelpText());
}

void SetParamHelpHook(std::function<void(const std::string& Text)> Hook) {
    ParamHooks().Help = std::move(Hook);
}

bool ProcessParam(const std::string& Argument) {
    const TParamRegistry& R = Registry();
    bool FilePossible = R.FileParamIndex >= 0;
    bool NumberPossible = R.NumberParamIndex >= 0;
    std::string Arg = Argument;
    StripOuterQuotes(Arg);
    if (Arg.empty()) return true;
    // Messages quote the argument as the user typed it.
    const std::string Typed = Arg;
    if (Arg.front() == '-' || Arg.front() == '/') {
        Arg.erase(0, 1);
        // A leading dash or slash marks a parameter, so such an argument is not tried as a file
        // name or a number.
        FilePossible = NumberPossible = false;
        if (Arg.empty()) return true;
        // The usual ways of asking for help on Linux and elsewhere.
        if (EqualsNoCase(Arg, "-help") || EqualsNoCase(Arg, "h") || Arg == "?") Arg = "Help";
    }
    // The first match in registration order wins, so a name that begins with another name has to
    // be registered before it: with "Log" first, "LogLevel=2" would reach "Log" with the value
    // "Level=2".
    for (std::size_t I = 0; I < R.Names.size(); ++I) {
        if (!BeginsWithNoCase(R.Names[I], Arg)) continue;
        std::string Value = Arg.substr(R.Names[I].size());
        if (!Value.empty() && Value.front() == '=') Value.erase(0, 1);
        StripOuterQuotes(Value);
        // A copy, so a handler that registers parameters cannot pull the procedure from under us.
        const TParamProcedure Procedure = R.Procedures[I];
        std::string Refusal;
        if (CallHandler(Procedure, Value, &Refusal)) return true;
        ReportWarningParams("Illegal %1 command line parameter: " + Refusal + ".", {Typed});
        return false;
    }
    if (FilePossible) {
        // The expanded path serves the existence test and the warning; the handler receives the
        // argument unexpanded.
        const std::string Expanded = ExpandPath(Arg);
        if (!platform::PathExists(Expanded, platform::Follow::Links)) {
            ReportWarningParams("Command line file %1 not found.", {Expanded});
            return false;
        }
        CallHandler(R.Procedures[R.FileParamIndex], Arg);
    } else if (NumberPossible && Arg.front() >= '0' && Arg.front() <= '9') {
        // Only the first character was tested, so 12abc arrives here too and the handler has to
        // check the rest.
        CallHandler(R.Procedures[R.NumberParamIndex], Arg);
    } else {
        ReportWarningParams("Illegal %1 command line parameter.", {Typed});
        return false;
    }
    return true;
}

bool ReadCommandLine(const std::string& Text) {
    MainLogAdd("Reading command line: " + Text, mlInformation);
    const TArrayOfString T = Tokens(Text);
    bool Accepted = true;
    // Reading goes on after a refused argument, so the later ones still reach their handlers.
    for (std::size_t I = 1; I < T.size(); ++I)
        if (CharacterCount(T[I]) >= 2 && !ProcessParam(T[I])) Accepted = false;
    return Accepted;
}

std::string JoinCommandLine(int Argc, const char* const* Argv) {
    std::string Result;
    for (int I = 0; I < Argc; ++I) {
        // A null entry is treated as an empty argument and written as "", which ProcessParam later
        // strips to nothing and accepts.
        std::string Arg = Argv[I] != nullptr ? Argv[I] : "";
        // --file="a b" passes unchanged because its blank is already inside quotes, while a b"c
        // becomes "a bc".
        if (NeedsQuotes(Arg)) {
            std::string Plain;
            for (char C : Arg)
                if (C != '"') Plain += C;
            Arg = "\"" + Plain + "\"";
        }
        if (I > 0) Result += ' ';
        Result += Arg;
    }
    return Result;
}
