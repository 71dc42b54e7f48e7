#pragma once

// The build targets plain x86-64; the hottest pixel loops are compiled twice
// more, for AVX2 and for the baseline, and the loader picks one by the
// processor. The C++ stays the same: the compiler just vectorises it wider.
// VECTOR_CLONES goes on a non-inline function; the loops it calls are
// VECTOR_INLINE so that each clone gets its own copy of them.

// Not under ThreadSanitizer, whose start-up crashes in the clones' resolver.
#if defined(__SANITIZE_THREAD__)
#define VECTOR_NO_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VECTOR_NO_CLONES
#endif
#endif

// VECTOR_CLONES_V4 adds the AVX-512 level, for loops whose byte and word forms
// pack their results in far fewer steps there, and for the keyed fill, whose
// compare becomes a mask.
#if defined(__x86_64__) && defined(__ELF__) && (defined(__GNUC__) || defined(__clang__)) && !defined(VECTOR_NO_CLONES)
#define VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#define VECTOR_CLONES_V4 __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define VECTOR_CLONES
#define VECTOR_CLONES_V4
#endif

#if defined(__GNUC__) || defined(__clang__)
#define VECTOR_INLINE inline __attribute__((always_inline))
#else
#define VECTOR_INLINE inline
#endif
