#pragma once

// The registry of command-line parameters: each unit registers a name, a description and a
// handler; an argument goes to the first handler whose name it begins with (letters compared
// without regard to case), with "-" or "/" in front and the value after an optional "=".
// "--help", "-h" and "-?" (or "/h", "/?") are read as "Help".

#include "base/uTypes.h"

#include <functional>
#include <stdexcept>
#include <string>

using TParamProcedure = std::function<void(const std::string& Value)>;

// Thrown by a handler whose parameter takes no such value: the argument is refused like an unknown
// one, and the warning adds the reason (what the value may be).
class EParamValueRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TParamRegistry {
    TArrayOfString Names;
    TArrayOfString Descriptions;
    std::vector<TParamProcedure> Procedures;
    int FileParamIndex = -1;
    int NumberParamIndex = -1;
};

// The registered parameters, in registration order.
const TParamRegistry& Params();

// Blanks are removed from the name; "--file" and "--number" set their indexes.
void RegisterParam(const std::string& Name, const std::string& Description, TParamProcedure Procedure);
// "Help", "Minimized" and "Exit", in this order.
void RegisterDefaultParams();
// "Help" alone (a run without a window, where the other two mean nothing).
void RegisterHelpParam();
// Removes every registration (the end of the program, and tests).
void UnregisterAllParams();
// What "Help" shows: a header line, a rule, then each parameter's name, two tabs and its
// description, in registration order, ending with ".".
std::string ParamHelpText();
// Shows ParamHelpText in an information message, or hands it to the hook when one is set (a run
// without a window prints it).
void ShowParamHelp();
void SetParamHelpHook(std::function<void(const std::string& Text)> Hook);
// False when the argument was refused (the warning names it as typed): no parameter takes it, or
// its handler refused the value.
bool ProcessParam(const std::string& Argument);
// Splits a whole command line at blanks outside double quotes (the quotes stay), skips the first
// token (the program) and hands every later token of two or more characters to ProcessParam.
// False when an argument was refused.
bool ReadCommandLine(const std::string& Text);

// The command line of argv joined so that ReadCommandLine reads the same arguments back: an
// argument with a blank outside double quotes, or an empty one, is put in double quotes. A double
// quote inside such an argument cannot be carried and is dropped.
std::string JoinCommandLine(int Argc, const char* const* Argv);

// Hooks of the built-in "Minimized" and "Exit", installed by the window layer; without them the
// handlers do nothing.
void SetMinimizeMainFormHook(std::function<void()> Hook);
void SetTerminateApplicationHook(std::function<void()> Hook);
