#pragma once

// HTTP(S) GET into a file, in place of the component library's HTTP client.
// Only http and https are fetched (also after a redirect), TLS peers are
// verified, a status of 400 or more is a failure, and the body goes to a new
// private file beside the target that takes the target's name only when the
// transfer is complete: a failed download never leaves a partial file under
// the caller's name.

#include <cstdint>
#include <string>

namespace platform {

struct HttpOptions {
    long ConnectTimeoutSeconds = 20;
    // The transfer fails when fewer than LowSpeedBytes per second arrived over
    // the last LowSpeedSeconds (counted from the start of the request).
    long LowSpeedBytes = 1;
    long LowSpeedSeconds = 60;
    // The whole transfer must end within this time; 0 for no limit.
    long TotalTimeoutSeconds = 0;
    long MaxRedirects = 10;
    // Largest body accepted; 0 for no limit.
    std::int64_t MaxBytes = 0;
};

struct HttpResult {
    bool Ok = false;
    long Status = 0;        // the last HTTP status seen, 0 when none
    std::int64_t Bytes = 0; // bytes of the body written
    std::string Error;      // why it failed, for the user
};

// True when the address starts with http:// or https:// (letter case ignored).
bool IsHttpAddress(const std::string& url);

// Fetches url into fileName. An existing fileName is replaced only on success.
HttpResult HttpDownloadToFile(const std::string& url, const std::string& fileName, const HttpOptions& options = {});

} // namespace platform
