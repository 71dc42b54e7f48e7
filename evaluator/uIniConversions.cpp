/*
 * Hands the options file functions that read numbers, dates and times in machine form; the number
 * range is near the limit of an 80-bit Extended, and a malformed number raises EConvertError.
 */
#include "evaluator/uIniConversions.h"

#include "base/uDIniFile.h"
#include "evaluator/uInputFormat.h"

void InstallIniConversions() {
    TIniConversions Conversions;
    Conversions.ToExtended = [](const std::string& Text, Extended Default) {
        return ParseExtended(Text, ifIO, -1.1e4932L, Default, 1.1e4932L, nullptr);
    };
    Conversions.ToDate = [](const std::string& Text) { return ParseDate(Text, ifIO); };
    Conversions.ToTimeOfDay = [](const std::string& Text) { return ParseTimeOfDay(Text, ifIO); };
    Conversions.ToDateTime = [](const std::string& Text) { return ParseDateTime(Text, ifIO); };
    SetIniConversions(std::move(Conversions));
}
