#pragma once

// Types that every subsystem shares. Text is UTF-8 in std::string.

#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

using Extended = long double;
static_assert(LDBL_MANT_DIG == 64, "Extended must be the 80-bit x87 format");

using TFileName = std::string;
using TArrayOfString = std::vector<std::string>;

struct TStringPair {
    std::string Name;
    std::string Value;
};

// Days since 1899-12-30, the fraction is the time of day.
using TDateTime = double;

using U1 = std::uint8_t;
using U2 = std::uint16_t;
using U4 = std::uint32_t;
using U8 = std::uint64_t;
using S1 = std::int8_t;
using S2 = std::int16_t;
using S4 = std::int32_t;
using S8 = std::int64_t;
