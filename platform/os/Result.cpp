/*
 * Both functions write one line to standard error and abort, which skips destructors and exit
 * handlers, so clean-up left to those does not run.
 */
#include "platform/os/Result.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void FailedResultRead(const Error& Failure) {
    std::fprintf(stderr, "The value of a failed result was read (errno %d, path '%s').\n", Failure.Code,
                 Failure.Path.c_str());
    std::abort();
}

void SuccessFailureRead() {
    std::fputs("The failure of a successful result was read.\n", stderr);
    std::abort();
}

} // namespace platform
