#pragma once

// Texts the evaluator reads whose value cannot be computed (a fault of the floating point unit) or
// that give none, each with the message the parser gives for it. Every place that reads a typed
// number takes them as texts that do not parse.

namespace test {

struct TProblemText {
    const char* Text;
    const char* Message;
};

inline constexpr TProblemText ProblemTexts[] = {
    {"sqrt(0-1)", "Invalid floating point operation."},
    {"ln(0)", "Floating point division by zero."},
    {"(0-1)^0.5", "Invalid floating point operation."},
    {"exp(20000)", "Floating point overflow."},
    {"0^(0-1)", "Floating point division by zero."},
    {"floor(3e9)", "Invalid floating point operation."},
    {"x", "Expression has no value."},
    {"sum()", "Expression has no value."},
    {"avg()", "Expression has no value."},
    {"max()", "Expression has no value."},
    {"Variance0(5)", "Expression has no value."},
};

} // namespace test
