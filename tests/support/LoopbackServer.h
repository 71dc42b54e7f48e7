/*
 * One background thread takes connections in turn, reads the request head, records it, then sends
 * the answer set for that exact path or, failing that, a regular file under the root. The test's
 * own thread sets answers and reads the record while the server runs, so the answers and both
 * request lists are shared under one mutex. A stop flag, looked at between connections and while
 * long bodies go out, lets the destructor end the thread.
 */
#pragma once

// A small static HTTP/1.0 server on 127.0.0.1 for tests and benchmarks: files
// under a root folder, plus fixed answers for chosen paths (status codes,
// redirects, generated bodies, answers cut short). One connection at a time,
// every socket with a time-out, so a test can never hang on it.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tests/support/LoopbackListener.h"

namespace test {

class LoopbackServer {
public:
    // CutShort halves what is sent but not what is announced, while DeclaredLength and NoLength
    // change only the announcement. A Body of 10 bytes with DeclaredLength 100 announces 100 and
    // sends 10; with CutShort alone it announces 10 and sends 5.
    struct Answer {
        int Status = 200;
        std::string Reason = "OK";
        std::vector<std::pair<std::string, std::string>> Headers;
        std::string Body;
        // When not 0: a body of this many bytes of 'v', made while sending.
        std::uint64_t GeneratedBytes = 0;
        // Announce the full length but close after half of the body.
        bool CutShort = false;
        // When not 0: after the headers, the body goes out this many bytes at
        // a time, one piece every TrickleIntervalMs (a slow server).
        std::size_t TrickleBytes = 0;
        int TrickleIntervalMs = 0;
        // When not negative: the Content-Length announced, whatever the body holds.
        std::int64_t DeclaredLength = -1;
        // No Content-Length: the body ends when the connection closes.
        bool NoLength = false;
    };

    // Files are served from root (empty: only the fixed answers).
    explicit LoopbackServer(std::string root = {}) : Root_(std::move(root)) {
        // Started in the body, not in the initializer list: Thread_ is declared before the mutex
        // and the containers that Run uses, and these must exist first.
        Thread_ = std::thread([this] { Run(); });
    }

    // The join must come before any member goes, since the thread uses them all. It can last as
    // long as the exchange in progress, for instance until a silent client's receive time-out.
    ~LoopbackServer() {
        Stop_ = true;
        Thread_.join();
    }

    // The thread holds this object's address, so the object can be neither copied nor moved.
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return Listener_.Port(); }
    // A missing leading slash is added, so "a.txt" and "/a.txt" give the same address, and an
    // empty path gives the root.
    std::string Url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(Port()) + (path.empty() || path[0] != '/' ? "/" : "") + path;
    }

    // Replaces an earlier answer for the same path. The key is compared with the request target as
    // sent, query included, so "/a" does not answer "/a?x=1".
    void SetAnswer(const std::string& path, Answer answer) {
        std::lock_guard lock(Mutex_);
        Answers_[path] = std::move(answer);
    }
    void SetText(const std::string& path, std::string body) {
        Answer answer;
        answer.Body = std::move(body);
        SetAnswer(path, std::move(answer));
    }
    void SetStatus(const std::string& path, int status, std::string reason) {
        Answer answer;
        answer.Status = status;
        answer.Reason = std::move(reason);
        // Built from answer.Reason because the parameter has been moved from by now.
        answer.Body = "<html><body>" + answer.Reason + "</body></html>";
        SetAnswer(path, std::move(answer));
    }
    void SetRedirect(const std::string& path, const std::string& location) {
        Answer answer;
        answer.Status = 302;
        answer.Reason = "Found";
        answer.Headers.emplace_back("Location", location);
        SetAnswer(path, std::move(answer));
    }

    // The paths asked for so far, in order.
    std::vector<std::string> Requests() const {
        std::lock_guard lock(Mutex_);
        return Requests_;
    }
    // The head of every request (request line and header lines), in order.
    std::vector<std::string> RequestHeads() const {
        std::lock_guard lock(Mutex_);
        return RequestHeads_;
    }
    // Counts exact matches; a comparison that holds adds 1.
    std::size_t RequestCount(const std::string& path) const {
        std::lock_guard lock(Mutex_);
        std::size_t count = 0;
        for (const std::string& request : Requests_) count += request == path;
        return count;
    }

private:
    void Run() {
        while (!Stop_) {
            // The short wait bounds how long an idle server takes to notice Stop_.
            const int client = Listener_.Accept(std::chrono::milliseconds(50));
            if (client < 0) continue;
            // Five seconds for a single receive or send, not for the whole exchange.
            timeval timeout{5, 0};
            setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
            Serve(client);
            close(client);
        }
    }

    // send may take only part of the data, so this loops until all is out. False means an error or
    // a time-out, after which callers give up on the connection.
    static bool SendAll(int fd, const char* data, std::size_t size) {
        while (size > 0) {
            // Without MSG_NOSIGNAL, a client that closed early would raise SIGPIPE and by default
            // end the whole test program.
            ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    // A negative length leaves Content-Length out; the client then takes the close as the end of
    // the body.
    static bool SendHead(int fd, int status, const std::string& reason, std::int64_t length,
                         const std::vector<std::pair<std::string, std::string>>& headers) {
        std::string head = "HTTP/1.0 " + std::to_string(status) + " " + reason + "\r\n";
        if (length >= 0) head += "Content-Length: " + std::to_string(length) + "\r\n";
        head += "Connection: close\r\n";
        for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
        head += "\r\n";
        return SendAll(fd, head.data(), head.size());
    }

    void Serve(int fd) {
        std::string request;
        char buffer[4096];
        // The head may arrive in several pieces. A client that closes or stalls before the blank
        // line is dropped unrecorded; the size limit stops a head that never ends.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        std::size_t first = request.find(' ');
        // For "GET /a HTTP/1.0" the spaces are at 3 and 6, so the path is the 2 characters from 4.
        // With no space at all, first + 1 wraps to 0 and the check below returns before substr.
        std::size_t second = request.find(' ', first + 1);
        if (first == std::string::npos || second == std::string::npos) return;
        std::string path = request.substr(first + 1, second - first - 1);
        {
            // Recorded before anything is sent, so a client that has its answer finds its request
            // already listed.
            std::lock_guard lock(Mutex_);
            Requests_.push_back(path);
            RequestHeads_.push_back(request.substr(0, request.find("\r\n\r\n")));
        }
        Answer answer;
        bool fixed = false;
        {
            std::lock_guard lock(Mutex_);
            auto it = Answers_.find(path);
            if (it != Answers_.end()) {
                // Copied, so that the lock is not held during a slow send and SetAnswer can
                // replace the entry meanwhile.
                answer = it->second;
                fixed = true;
            }
        }
        if (fixed) {
            SendAnswer(fd, answer);
            return;
        }
        SendFile(fd, path);
    }

    void SendAnswer(int fd, const Answer& answer) {
        std::uint64_t length = answer.GeneratedBytes != 0 ? answer.GeneratedBytes : answer.Body.size();
        // NoLength wins over DeclaredLength, which wins over the real length.
        const std::int64_t announced = answer.NoLength              ? -1
                                       : answer.DeclaredLength >= 0 ? answer.DeclaredLength
                                                                    : static_cast<std::int64_t>(length);
        if (!SendHead(fd, answer.Status, answer.Reason, announced, answer.Headers)) return;
        std::uint64_t toSend = answer.CutShort ? length / 2 : length;
        if (answer.TrickleBytes != 0) {
            Trickle(fd, answer, toSend);
            return;
        }
        if (answer.GeneratedBytes == 0) {
            SendAll(fd, answer.Body.data(), static_cast<std::size_t>(toSend));
            return;
        }
        // One block is reused, so a huge body needs little memory: 150000 bytes go out as 65536,
        // 65536 and 18928.
        std::string chunk(65536, 'v');
        while (toSend > 0 && !Stop_) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(toSend, chunk.size()));
            if (!SendAll(fd, chunk.data(), n)) return;
            toSend -= n;
        }
    }

    // With 10 bytes to send and TrickleBytes 4, the pieces are 4, 4 and 2. The pause also follows
    // the last piece, which delays the close.
    void Trickle(int fd, const Answer& answer, std::uint64_t toSend) {
        for (std::uint64_t sent = 0; sent < toSend && !Stop_;) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(toSend - sent, answer.TrickleBytes));
            std::string piece = answer.GeneratedBytes != 0 ? std::string(n, 'v') : answer.Body.substr(sent, n);
            if (!SendAll(fd, piece.data(), piece.size())) return;
            sent += n;
            // In short steps, so the server stops soon when it is asked to.
            for (int waited = 0; waited < answer.TrickleIntervalMs && !Stop_; waited += 10) {
                // The poll serves as the 10 ms sleep and also wakes early when the client closes.
                pollfd pfd{fd, POLLIN, 0};
                // The client went away (a read of 0 bytes or an error).
                if (poll(&pfd, 1, 10) > 0) {
                    char byte;
                    if (recv(fd, &byte, 1, MSG_DONTWAIT) <= 0) return;
                }
            }
        }
    }

    void SendFile(int fd, const std::string& path) {
        std::string notFound = "<html><body>File not found</body></html>";
        // Refuses ".." anywhere in the path, even inside a name, to stay under the root. The path
        // is not percent-decoded, so "%20" is looked up literally.
        if (Root_.empty() || path.find("..") != std::string::npos || path.find('?') != std::string::npos) {
            SendHead(fd, 404, "File not found", static_cast<std::int64_t>(notFound.size()), {});
            SendAll(fd, notFound.data(), notFound.size());
            return;
        }
        int file = open((Root_ + path).c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        // A folder opens for reading too, so the S_ISREG test is what turns "/" into a 404.
        if (file < 0 || fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
            if (file >= 0) close(file);
            SendHead(fd, 404, "File not found", static_cast<std::int64_t>(notFound.size()), {});
            SendAll(fd, notFound.data(), notFound.size());
            return;
        }
        if (SendHead(fd, 200, "OK", static_cast<std::int64_t>(info.st_size), {})) {
            std::vector<char> chunk(1 << 20);
            ssize_t n;
            while ((n = read(file, chunk.data(), chunk.size())) > 0)
                if (!SendAll(fd, chunk.data(), static_cast<std::size_t>(n))) break;
        }
        close(file);
    }

    std::string Root_;
    LoopbackListener Listener_;
    // Atomic because the destructor sets it while the server thread reads it without the mutex.
    std::atomic<bool> Stop_{false};
    std::thread Thread_;
    // Mutable so that the const readers can lock it.
    mutable std::mutex Mutex_;
    std::map<std::string, Answer> Answers_;
    std::vector<std::string> Requests_;
    std::vector<std::string> RequestHeads_;
};

} // namespace test
