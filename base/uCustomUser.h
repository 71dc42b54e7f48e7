#pragma once

// The maker's built-in identity. The nickname is the default company name; the home page is the
// default web address of the update program (a deployment setting).

#include <string_view>

inline constexpr std::string_view CustomUserName = "Tolvane";
// Set at build time (CMake's RENOVO_HOME_PAGE).
extern const std::string_view CustomUserWeb;
inline constexpr std::string_view CustomUserEMail = "info@tolvane.example";
inline constexpr std::string_view CustomUserNick = "Tolvane";
