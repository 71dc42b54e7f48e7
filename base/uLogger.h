#pragma once

// The severity scale of messages and the abstract logger.

#include "base/uTypes.h"

#include <array>
#include <string>
#include <string_view>

enum TMessageLevel : U1 { mlConfirmation, mlDebug, mlInformation, mlWarning, mlError, mlFatalError, mlNone };

inline constexpr int MessageLevelCount = mlNone + 1;

// The identifiers without their prefix, a blank before each inner capital; the log writes the
// first letter.
inline constexpr std::array<std::string_view, MessageLevelCount> MessageLevelNames{
    "Confirmation", "Debug", "Information", "Warning", "Error", "Fatal Error", "None"};

class TLogger {
public:
    virtual ~TLogger() = default;
    virtual void Add(const std::string& Line, TMessageLevel MessageLevel) = 0;
    virtual void Add(TDateTime MessageDateTime, const std::string& Line, TMessageLevel MessageLevel) = 0;
};
