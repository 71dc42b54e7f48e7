#include "platform/os/HttpClient.h"

#include "platform/os/ReplacementFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <curl/curl.h>

namespace platform {

namespace {

void EnsureCurl() {
    static const bool started = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)started;
}

bool IsCancelled(const CancelToken* cancel) {
    return ProgramEnd().Cancelled() || (cancel && cancel->Cancelled());
}

// The sockets of the transfers under way with the transfer each belongs to, so that a cancel
// wakes a transfer that waits on one. A socket leaves the set before it is closed, so a shutdown
// never reaches a number the system has given to something else.
struct OpenSockets {
    std::mutex Lock;
    std::map<curl_socket_t, const void*> Sockets;
};

OpenSockets& Sockets() {
    static OpenSockets sockets;
    return sockets;
}

struct Transfer;
const CancelToken* CancelOf(const Transfer* transfer);

curl_socket_t OpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
    const auto* transfer = static_cast<const Transfer*>(user);
    const curl_socket_t fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd == CURL_SOCKET_BAD) return fd;
    OpenSockets& open = Sockets();
    std::lock_guard lock(open.Lock);
    // A cancel that came while the socket was made still reaches it.
    if (IsCancelled(CancelOf(transfer))) shutdown(fd, SHUT_RDWR);
    open.Sockets.emplace(fd, transfer);
    return fd;
}

// Wakes the transfer's waits on its connections.
void ShutDownSockets(const void* transfer) {
    OpenSockets& open = Sockets();
    std::lock_guard lock(open.Lock);
    for (const auto& [fd, owner] : open.Sockets)
        if (owner == transfer) shutdown(fd, SHUT_RDWR);
}

int CloseSocket(void*, curl_socket_t fd) {
    {
        OpenSockets& open = Sockets();
        std::lock_guard lock(open.Lock);
        open.Sockets.erase(fd);
    }
    return close(fd);
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

using Clock = std::chrono::steady_clock;

// Free bytes on the file system of an open file; -1 when unknown.
std::int64_t FreeBytes(int fd) {
    struct statvfs info {};
    if (fstatvfs(fd, &info) != 0) return -1;
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

// Free space is looked at again after this many bytes.
constexpr std::int64_t FreeCheckBytes = 1 << 20;

struct Transfer {
    const CancelToken* Cancel = nullptr;
    HttpProgress* Shown = nullptr;
    // The private file the body goes to until the transfer is complete.
    TReplacementFile* File = nullptr;
    std::int64_t MaxBytes = 0;
    std::int64_t Bytes = 0;
    bool TooLarge = false;
    int WriteError = 0;
    std::string StatusLine;
    // The free-space rule: the body may grow to Room bytes, looked at again at NextFreeCheck.
    std::int64_t KeepFree = 0;
    std::int64_t Room = -1;
    std::int64_t NextFreeCheck = 0;
    bool NoRoom = false;
    // The answer being received: its status, its declared length (-1 when it has none) and the
    // body bytes as they came (before a content encoding is decoded).
    long AnswerStatus = 0;
    std::int64_t AnswerLength = -1;
    std::int64_t AnswerRaw = 0;
    // The body went on beyond its declared length.
    bool Excess = false;
    // The final answer was not a 200.
    bool NotTheFile = false;

    // The time limits, checked by Progress.
    Clock::time_point Start = Clock::now();
    long TotalSeconds = 0;
    long TotalBytesPerSecond = 0;
    // The declared length of the body, 0 while unknown.
    std::int64_t Declared = 0;
    long LowSpeedBytes = 0;
    long LowSpeedSeconds = 0;
    // Header and body bytes received so far.
    std::int64_t Received = 0;
    // (seconds since the start, bytes received then), about two a second; the
    // first one is at least LowSpeedSeconds old once that much time has passed.
    std::deque<std::pair<double, std::int64_t>> Samples{{0.0, 0}};
    // Why Progress stopped the transfer.
    std::string Stopped;

    double Elapsed() const { return std::chrono::duration<double>(Clock::now() - Start).count(); }
    // The total limit in seconds; 0 for none.
    long LimitSeconds() const {
        if (TotalBytesPerSecond <= 0) return TotalSeconds;
        const std::int64_t size = Declared > 0 ? Declared : MaxBytes;
        if (size <= 0) return TotalSeconds;
        return TotalSeconds + static_cast<long>(size / TotalBytesPerSecond);
    }
    std::string TimedOut() const { return "Operation timed out after " + std::to_string(LimitSeconds()) + " s"; }
};

const CancelToken* CancelOf(const Transfer* transfer) {
    return transfer ? transfer->Cancel : nullptr;
}

bool MeasureRoom(Transfer& transfer) {
    const std::int64_t free = FreeBytes(transfer.File->Fd());
    transfer.NextFreeCheck = transfer.Bytes + FreeCheckBytes;
    if (free < 0) return true;
    transfer.Room = transfer.Bytes + free - transfer.KeepFree;
    return transfer.Room >= transfer.Bytes;
}

// The answer whose body is the download: only a 200 holds the whole file (a 206 holds a part that
// was never asked for, a 204 nothing, a redirect left unfollowed a page about it).
bool IsSuccess(long status) {
    return status == 200;
}

// Why the final answer is not the file, naming its status.
std::string StatusFailure(long status, const std::string& statusLine) {
    const std::string named = statusLine.empty() ? "HTTP status " + std::to_string(status) : statusLine;
    if (status >= 400) return named;
    if (status >= 300 && status < 400) return named + " (a redirect that could not be followed)";
    return named + " (only 200 is a whole answer)";
}

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    size_t total = size * count;
    if (transfer->Excess) return 0;
    // The body of any other answer is not kept; its status is the failure.
    if (!IsSuccess(transfer->AnswerStatus)) {
        transfer->NotTheFile = true;
        return 0;
    }
    if (transfer->MaxBytes > 0 && transfer->Bytes + static_cast<std::int64_t>(total) > transfer->MaxBytes) {
        transfer->TooLarge = true;
        return 0;
    }
    if (transfer->KeepFree > 0) {
        const std::int64_t after = transfer->Bytes + static_cast<std::int64_t>(total);
        // Others may have freed or taken space meanwhile: measured again before a refusal.
        if (after > transfer->NextFreeCheck || (transfer->Room >= 0 && after > transfer->Room)) MeasureRoom(*transfer);
        if (transfer->Room >= 0 && after > transfer->Room) {
            transfer->NoRoom = true;
            return 0;
        }
    }
    size_t done = 0;
    while (done < total) {
        ssize_t n = write(transfer->File->Fd(), data + done, total - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            transfer->WriteError = errno;
            return 0;
        }
        done += static_cast<size_t>(n);
    }
    transfer->Bytes += static_cast<std::int64_t>(total);
    transfer->Received += static_cast<std::int64_t>(total);
    return total;
}

size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    size_t total = size * count;
    transfer->Received += static_cast<std::int64_t>(total);
    std::string line(data, total);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.pop_back();
    if (line.size() >= 5 && line.compare(0, 5, "HTTP/") == 0) {
        transfer->StatusLine = line;
        // A new answer (after a redirect or an interim one).
        const std::string::size_type blank = line.find(' ');
        transfer->AnswerStatus = blank == std::string::npos ? 0 : std::atol(line.c_str() + blank + 1);
        transfer->AnswerLength = -1;
        transfer->AnswerRaw = 0;
        transfer->Excess = false;
        if (transfer->Shown) {
            transfer->Shown->Bytes = 0;
            transfer->Shown->Length = -1;
        }
    } else if (line.size() > 15 && strncasecmp(line.c_str(), "Content-Length:", 15) == 0) {
        char* end = nullptr;
        const long long length = std::strtoll(line.c_str() + 15, &end, 10);
        if (end != line.c_str() + 15 && length >= 0) transfer->AnswerLength = length;
        if (transfer->Shown && IsSuccess(transfer->AnswerStatus)) transfer->Shown->Length = transfer->AnswerLength;
        // Refused before the body comes.
        if (IsSuccess(transfer->AnswerStatus) && transfer->MaxBytes > 0 &&
            transfer->AnswerLength > transfer->MaxBytes) {
            transfer->TooLarge = true;
            return 0;
        }
    }
    return total;
}

// Called by the client about once a second also while nothing arrives, so a
// server that answers slowly can not hold the caller beyond the limits.
int Progress(void* user, curl_off_t declared, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    if (IsCancelled(transfer->Cancel)) return 1;
    const double elapsed = transfer->Elapsed();
    if (declared > 0) transfer->Declared = static_cast<std::int64_t>(declared);
    if (transfer->AnswerLength > 0 && IsSuccess(transfer->AnswerStatus)) transfer->Declared = transfer->AnswerLength;
    if (transfer->Excess) return 1;
    const long limit = transfer->LimitSeconds();
    if (limit > 0 && elapsed >= static_cast<double>(limit)) {
        transfer->Stopped = transfer->TimedOut();
        return 1;
    }
    const long window = transfer->LowSpeedSeconds;
    if (window <= 0 || transfer->LowSpeedBytes <= 0) return 0;
    auto& samples = transfer->Samples;
    if (elapsed - samples.back().first >= 0.5) samples.emplace_back(elapsed, transfer->Received);
    while (samples.size() >= 2 && samples[1].first <= elapsed - static_cast<double>(window)) samples.pop_front();
    if (elapsed < static_cast<double>(window)) return 0;
    if (transfer->Received - samples.front().second < static_cast<std::int64_t>(transfer->LowSpeedBytes) * window) {
        transfer->Stopped = "Operation too slow: less than " + std::to_string(transfer->LowSpeedBytes) +
                            " bytes/s over the last " + std::to_string(window) + " s";
        return 1;
    }
    return 0;
}

// Counts the body bytes as they came off the connection: the client is told to ignore the
// declared length (it would drop what goes beyond it unseen), so the length is checked here.
int Debug(CURL*, curl_infotype type, char*, size_t size, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    if (type != CURLINFO_DATA_IN) return 0;
    transfer->AnswerRaw += static_cast<std::int64_t>(size);
    if (transfer->Shown && IsSuccess(transfer->AnswerStatus)) transfer->Shown->Bytes = transfer->AnswerRaw;
    if (IsSuccess(transfer->AnswerStatus) && transfer->AnswerLength >= 0 &&
        transfer->AnswerRaw > transfer->AnswerLength)
        transfer->Excess = true;
    return 0;
}

std::string ErrnoText(int code) {
    char buffer[256];
    return strerror_r(code, buffer, sizeof buffer);
}

} // namespace

bool IsHttpAddress(const std::string& url) {
    return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

std::string EncodePathSegment(const std::string& name) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           std::strchr("-._~!$&'()*+,;=:@", c) != nullptr;
        if (plain && c != 0) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

HttpResult HttpDownloadToFile(const std::string& url, const std::string& fileName, const HttpOptions& options) {
    HttpResult result;
    if (!IsHttpAddress(url) || url.find_first_of(" \t\r\n") != std::string::npos) {
        result.Error = "Invalid web address \"" + url + "\"";
        return result;
    }
    if (IsCancelled(options.Cancel)) {
        result.Cancelled = true;
        result.Error = "Cancelled";
        return result;
    }
    EnsureCurl();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        result.Error = "Can not start the HTTP client";
        return result;
    }
    TReplacementFile file(fileName, ".part-");
    if (!file.IsOpen()) {
        result.Error = ErrnoText(file.CreateError());
        return result;
    }
    Transfer transfer;
    transfer.Cancel = options.Cancel;
    transfer.Shown = options.Progress;
    if (transfer.Shown) {
        transfer.Shown->Bytes = 0;
        transfer.Shown->Length = -1;
    }
    transfer.File = &file;
    transfer.Start = Clock::now();
    transfer.MaxBytes = options.MaxBytes;
    transfer.TotalSeconds = options.TotalTimeoutSeconds;
    transfer.TotalBytesPerSecond = options.TotalBytesPerSecond;
    transfer.KeepFree = options.KeepFreeBytes;
    if (transfer.KeepFree > 0 && !MeasureRoom(transfer)) {
        result.Error = "Less than " + std::to_string(transfer.KeepFree) + " bytes would stay free beside " + fileName;
        return result;
    }
    transfer.LowSpeedBytes = options.LowSpeedBytes;
    transfer.LowSpeedSeconds = options.LowSpeedSeconds;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, options.MaxRedirects);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, options.ConnectTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    // A backstop for phases in which the progress function may not be called.
    // (Without MaxBytes a limit that grows with the size has no bound before the headers.)
    if (const long limit = transfer.LimitSeconds();
        limit > 0 && (options.TotalBytesPerSecond <= 0 || options.MaxBytes > 0))
        curl_easy_setopt(h, CURLOPT_TIMEOUT, limit + 2);
    // "" offers every encoding the client can decode, and makes it decode one
    // that a server applies unasked.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    if (!options.UserAgent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, options.UserAgent.c_str());
    // The body ends where the server closes the connection (or the chunks end), so that one
    // longer than its declared length is seen and refused rather than cut silently; the server
    // is asked to close after its answer, as it must on this request header.
    curl_easy_setopt(h, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(curl_slist_append(nullptr, "Connection: close"),
                                                                        curl_slist_free_all);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, Debug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // The loopback host is never reached through a proxy.
    curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    if (options.MaxBytes > 0) curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.MaxBytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    // Packages are large: a quarter of a megabyte a write rather than 16 KB.
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L << 10);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, ReadHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, static_cast<void*>(&transfer));
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, CloseSocket);

    CURLcode code;
    {
        const CancelToken::Cut endCut(ProgramEnd(), [&transfer] { ShutDownSockets(&transfer); });
        std::optional<CancelToken::Cut> ownCut;
        if (options.Cancel) ownCut.emplace(*options.Cancel, [&transfer] { ShutDownSockets(&transfer); });
        code = curl_easy_perform(h);
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.Status);
    result.Bytes = transfer.Bytes;

    // A connection shut down by the cancel may look like a body that ended.
    if (IsCancelled(options.Cancel)) {
        result.Cancelled = true;
        result.Error = "Cancelled";
        return result;
    }
    if (code != CURLE_OK) {
        if (transfer.NotTheFile)
            result.Error = StatusFailure(result.Status, transfer.StatusLine);
        else if (transfer.Excess)
            result.Error =
                "The server sent more than the " + std::to_string(transfer.AnswerLength) + " bytes it announced";
        else if (transfer.TooLarge || code == CURLE_FILESIZE_EXCEEDED)
            result.Error = "The answer is larger than " + std::to_string(options.MaxBytes) + " bytes";
        else if (transfer.NoRoom)
            result.Error = "Less than " + std::to_string(transfer.KeepFree) + " bytes would stay free beside " +
                           fileName + " after " + std::to_string(transfer.Bytes) + " bytes";
        else if (transfer.WriteError != 0)
            result.Error = ErrnoText(transfer.WriteError);
        else if (!transfer.Stopped.empty())
            result.Error = transfer.Stopped;
        else if (code == CURLE_OPERATION_TIMEDOUT && transfer.LimitSeconds() > 0 &&
                 transfer.Elapsed() >= static_cast<double>(transfer.LimitSeconds()))
            result.Error = transfer.TimedOut();
        else
            result.Error = errorBuffer[0] != 0 ? errorBuffer : curl_easy_strerror(code);
        return result;
    }
    if (!IsSuccess(result.Status)) {
        result.Error = StatusFailure(result.Status, transfer.StatusLine);
        return result;
    }
    if (transfer.Excess) {
        result.Error = "The server sent more than the " + std::to_string(transfer.AnswerLength) + " bytes it announced";
        return result;
    }
    if (IsSuccess(transfer.AnswerStatus) && transfer.AnswerLength >= 0 && transfer.AnswerRaw < transfer.AnswerLength) {
        result.Error = "The answer ended after " + std::to_string(transfer.AnswerRaw) + " of the " +
                       std::to_string(transfer.AnswerLength) + " bytes it announced";
        return result;
    }
    if (const int error = file.Publish(fileName); error != 0) {
        result.Error = ErrnoText(error);
        return result;
    }
    result.Ok = true;
    return result;
}

} // namespace platform
