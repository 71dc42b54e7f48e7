/*
 * Downloads a web address with libcurl into a temporary file and renames it over the target at the
 * end. HttpDownloadToFile sets up one Transfer that both curl callbacks share: WriteBody appends
 * the body and enforces the size limit, ReadHeader keeps the latest status line for error
 * messages. A callback can merely stop curl, so it leaves its reason in the Transfer, where it is
 * read after curl_easy_perform. Any return before RenameTo succeeds lets TempFile's destructor
 * remove what was written.
 */
#include "platform/HttpClient.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <curl/curl.h>

namespace platform {

namespace {

void EnsureCurl() {
    // The static local makes the global start run once, even when several threads arrive here
    // together.
    static const bool started = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)started;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// The private file the body goes to until the transfer is complete.
class TempFile {
public:
    explicit TempFile(const std::string& target) {
        std::string::size_type slash = target.rfind('/');
        std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
        std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        // The file sits in the target's own folder because rename cannot cross file systems. For
        // "/tmp/a.zip" the pattern is "/tmp/.a.zip.part-XXXXXX", and mkostemp replaces the six X
        // in place.
        Path_ = folder + "." + name + ".part-XXXXXX";
        Fd_ = mkostemp(Path_.data(), O_CLOEXEC);
        if (Fd_ < 0) Error_ = errno;
    }
    ~TempFile() {
        Close();
        if (!Kept_ && Fd_ != -2) unlink(Path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool IsOpen() const { return Fd_ >= 0; }
    int Error() const { return Error_; }
    int Fd() const { return Fd_; }
    const std::string& Path() const { return Path_; }
    // Closing twice is harmless: the second call finds Fd_ at -1 and returns true. The result
    // matters because close can report a write error that was held back until then.
    bool Close() {
        if (Fd_ < 0) return true;
        int rc = close(Fd_);
        Fd_ = -1;
        if (rc != 0) Error_ = errno;
        return rc == 0;
    }
    bool RenameTo(const std::string& target) {
        if (rename(Path_.c_str(), target.c_str()) != 0) {
            Error_ = errno;
            return false;
        }
        // From here the temporary name no longer exists, and the destructor must not unlink it.
        Kept_ = true;
        return true;
    }
    void NotCreated() { Fd_ = -2; }

private:
    std::string Path_;
    // An open descriptor is 0 or more; -1 means closed or failed to open, -2 that no file was
    // created and there is nothing to unlink.
    int Fd_ = -1;
    int Error_ = 0;
    bool Kept_ = false;
};

struct Transfer {
    TempFile* File = nullptr;
    std::int64_t MaxBytes = 0;
    std::int64_t Bytes = 0;
    bool TooLarge = false;
    int WriteError = 0;
    std::string StatusLine;
};

// Returning less than the size given makes curl abort the transfer. The limit is checked before
// writing, so the file never grows beyond it: with MaxBytes 1000 and 900 written, a chunk of 200
// is refused whole.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    size_t total = size * count;
    if (transfer->MaxBytes > 0 && transfer->Bytes + static_cast<std::int64_t>(total) > transfer->MaxBytes) {
        transfer->TooLarge = true;
        return 0;
    }
    size_t done = 0;
    // write may take just a part of the data or be interrupted by a signal, so the rest is offered
    // again until the chunk is done.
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
    return total;
}

// Curl passes one header line per call, including those of redirect answers. A later status line
// replaces an earlier one, which leaves the line of the final answer.
size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    size_t total = size * count;
    if (total >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
        std::string line(data, total);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.pop_back();
        transfer->StatusLine = line;
    }
    return total;
}

std::string ErrnoText(int code) {
    char buffer[256];
    // This is the GNU strerror_r, which returns the text and may leave the buffer untouched, so
    // the returned pointer is what counts.
    return strerror_r(code, buffer, sizeof buffer);
}

} // namespace

bool IsHttpAddress(const std::string& url) {
    return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

HttpResult HttpDownloadToFile(const std::string& url, const std::string& fileName, const HttpOptions& options) {
    HttpResult result;
    if (!IsHttpAddress(url) || url.find_first_of(" \t\r\n") != std::string::npos) {
        result.Error = "Invalid web address \"" + url + "\"";
        return result;
    }
    EnsureCurl();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        result.Error = "Can not start the HTTP client";
        return result;
    }
    TempFile file(fileName);
    if (!file.IsOpen()) {
        file.NotCreated();
        result.Error = ErrnoText(file.Error());
        return result;
    }
    Transfer transfer;
    transfer.File = &file;
    transfer.MaxBytes = options.MaxBytes;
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
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, options.LowSpeedBytes);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, options.LowSpeedSeconds);
    // Keeps libcurl from using signals for its timeouts, which would be unsuitable in a program
    // with several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // The loopback host is never reached through a proxy.
    curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    // Lets curl refuse a body by its announced length; WriteBody catches one that announces none
    // or turns out longer.
    if (options.MaxBytes > 0) curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.MaxBytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, ReadHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);

    CURLcode code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.Status);
    result.Bytes = transfer.Bytes;

    if (code != CURLE_OK) {
        // The callback's reasons come first, since curl itself would report them as a general
        // write error.
        if (transfer.TooLarge || code == CURLE_FILESIZE_EXCEEDED)
            result.Error = "The answer is larger than " + std::to_string(options.MaxBytes) + " bytes";
        else if (transfer.WriteError != 0)
            result.Error = ErrnoText(transfer.WriteError);
        else
            result.Error = errorBuffer[0] != 0 ? errorBuffer : curl_easy_strerror(code);
        return result;
    }
    // Curl counts an answer such as 404 as a completed transfer, so it is turned into a failure
    // here, with a text such as "HTTP/1.1 404 Not Found".
    if (result.Status >= 400) {
        result.Error =
            transfer.StatusLine.empty() ? "HTTP error " + std::to_string(result.Status) : transfer.StatusLine;
        return result;
    }
    // Closed before the rename, so that a late write error still leaves the old target in place.
    if (!file.Close()) {
        result.Error = ErrnoText(file.Error());
        return result;
    }
    if (!file.RenameTo(fileName)) {
        result.Error = ErrnoText(file.Error());
        return result;
    }
    result.Ok = true;
    return result;
}

} // namespace platform
