#pragma once

// The process locale's conventions for numbers, dates and times, and strftime in that locale. The
// locale is made once, from the environment, else "C.UTF-8", else "C".

#include <ctime>
#include <optional>
#include <string>

namespace platform {

// What the locale says; a field it leaves empty is empty here.
struct TLocaleConventions {
    std::string DecimalPoint;
    std::string ThousandsSeparator;
    int GroupSize = 0;      // digits in the first group left of the point; 0 when the locale groups none
    std::string DateFormat; // strftime patterns
    std::string TimeFormat;
    std::string AMString;
    std::string PMString;
};

// nullopt when no locale could be made.
std::optional<TLocaleConventions> LocaleConventions();
// Time written by the pattern in the process locale (in the C library's current one when none could
// be made); empty when the text is empty or longer than 255 bytes.
std::string FormatLocaleTime(const std::tm& Time, const std::string& Pattern);

} // namespace platform
