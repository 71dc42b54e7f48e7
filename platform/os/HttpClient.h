#pragma once

// HTTP(S) GET into a file, in place of the component library's HTTP client.
// Only http and https are fetched (also after a redirect), TLS peers are
// verified, any final status but 200 is a failure naming it, and the body goes to a new
// private file beside the target that takes the target's name only when the
// transfer is complete: a failed download never leaves a partial file under
// the caller's name. A content encoding the server applies (gzip, deflate) is
// decoded, so the file holds what the address names.

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/os/Cancel.h"

namespace platform {

// How far a transfer has come, for a display on another thread: the body's bytes received so far
// (as sent, before a content encoding is decoded) and the length its answer declared, -1 while none
// is known. Only the answer that is to be the file counts; a redirect starts it over.
struct HttpProgress {
    std::atomic<std::int64_t> Bytes{0};
    std::atomic<std::int64_t> Length{-1};
};

struct HttpOptions {
    long ConnectTimeoutSeconds = 20;
    // The transfer fails when fewer than LowSpeedBytes per second arrived over
    // the last LowSpeedSeconds (counted from the start of the request).
    long LowSpeedBytes = 1;
    long LowSpeedSeconds = 60;
    // The whole transfer must end within this time; 0 for no limit.
    long TotalTimeoutSeconds = 0;
    // With TotalBytesPerSecond not 0, the total limit grows by one second per
    // that many bytes of the body's size: its declared length once the headers
    // are in, else MaxBytes.
    long TotalBytesPerSecond = 0;
    long MaxRedirects = 10;
    // Largest body accepted, as declared and as decoded; 0 for no limit.
    std::int64_t MaxBytes = 0;
    // The body stops before it leaves less than this free on the target's file
    // system; 0 for no check.
    std::int64_t KeepFreeBytes = 0;
    // Sent as User-Agent when not empty.
    std::string UserAgent;
    // When given, its cancel cuts this transfer short (the result is then Cancelled): the
    // connections are shut down, so a wait on a server that never answers ends at once, and a
    // transfer whose token is set already fails before it begins. The program's end
    // (ProgramEnd) does the same to every transfer.
    const CancelToken* Cancel = nullptr;
    // When given, kept up to date while the transfer runs; it must outlive the transfer.
    HttpProgress* Progress = nullptr;
};

struct HttpResult {
    bool Ok = false;
    long Status = 0;        // the last HTTP status seen, 0 when none
    std::int64_t Bytes = 0; // bytes of the body written
    std::string Error;      // why it failed, for the user
    bool Cancelled = false; // its token or the program's end cut it short
};

// True when the address starts with http:// or https:// (letter case ignored).
bool IsHttpAddress(const std::string& url);

// A name as one segment of an address's path: every byte but letters, digits and "-._~!$&'()*+,;=:@"
// as "%XX" ("My App.zip" gives "My%20App.zip").
std::string EncodePathSegment(const std::string& name);

// Fetches url into fileName. An existing fileName is replaced only on success.
// A body longer than its declared length is a failure (only the declared bytes
// are read).
[[nodiscard]] HttpResult HttpDownloadToFile(const std::string& url, const std::string& fileName,
                                            const HttpOptions& options = {});

} // namespace platform
