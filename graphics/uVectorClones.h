#pragma once

// The build targets plain x86-64; the hottest pixel loops are compiled twice
// more, for AVX2 and for the baseline, and the loader picks one by the
// processor. The C++ stays the same: the compiler just vectorises it wider.
// VECTOR_CLONES goes on a non-inline function; the loops it calls are
// VECTOR_INLINE so that each clone gets its own copy of them.

#if defined(__x86_64__) && defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
#define VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VECTOR_CLONES
#endif

#if defined(__GNUC__) || defined(__clang__)
#define VECTOR_INLINE inline __attribute__((always_inline))
#else
#define VECTOR_INLINE inline
#endif
