#pragma once

// Whether this translation unit is built with AddressSanitizer. GCC says so with
// __SANITIZE_ADDRESS__, clang only through __has_feature.

#if defined(__SANITIZE_ADDRESS__)
#define RENOVO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RENOVO_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef RENOVO_ADDRESS_SANITIZER
#define RENOVO_ADDRESS_SANITIZER 0
#endif

namespace platform {

inline constexpr bool AddressSanitized = RENOVO_ADDRESS_SANITIZER != 0;

} // namespace platform
