#pragma once

// Whether this translation unit is built with AddressSanitizer or
// ThreadSanitizer. GCC says so with __SANITIZE_ADDRESS__ and
// __SANITIZE_THREAD__, clang only through __has_feature.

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

#if defined(__SANITIZE_THREAD__)
#define RENOVO_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RENOVO_THREAD_SANITIZER 1
#endif
#endif
#ifndef RENOVO_THREAD_SANITIZER
#define RENOVO_THREAD_SANITIZER 0
#endif

namespace platform {

inline constexpr bool AddressSanitized = RENOVO_ADDRESS_SANITIZER != 0;
inline constexpr bool ThreadSanitized = RENOVO_THREAD_SANITIZER != 0;

} // namespace platform
