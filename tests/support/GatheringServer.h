#pragma once

// A server on 127.0.0.1 that takes many requests at once and counts how many are open at the same
// time: how many fetches a client makes together, seen without timing it. A request is held until
// HoldUntil requests are open together (or no new one came for QuietMs) and then answered: with
// the text or the status set for its path, or never for a silent path, which stays open until the
// client gives up. Every socket is served by one thread with short polls, so a test never hangs on
// it.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/LoopbackListener.h"

namespace test {

class GatheringServer {
public:
    explicit GatheringServer(int HoldUntil, int QuietMs = 2000)
        : Listener_(256), HoldUntil_(HoldUntil), QuietMs_(QuietMs) {
        Thread_ = std::thread([this] { Run(); });
    }
    ~GatheringServer() {
        Stop_ = true;
        Thread_.join();
        for (const Client& C : Clients_) close(C.Fd);
    }
    GatheringServer(const GatheringServer&) = delete;
    GatheringServer& operator=(const GatheringServer&) = delete;

    std::string Url(const std::string& Path = "/") const {
        return "http://127.0.0.1:" + std::to_string(Listener_.Port()) + Path;
    }

    // Held with the others, or (At once) answered as soon as it is in, outside the count.
    enum class Hold { WithOthers, AtOnce };
    void SetText(const std::string& Path, std::string Body, Hold When = Hold::WithOthers) {
        Set(Path, {200, "OK", std::move(Body), false, When == Hold::AtOnce});
    }
    void SetStatus(const std::string& Path, int Status, std::string Reason) {
        Set(Path, {Status, Reason, "<html><body>" + Reason + "</body></html>", false, false});
    }
    void SetSilent(const std::string& Path) { Set(Path, {0, {}, {}, true, false}); }
    void SetHoldUntil(int HoldUntil) { HoldUntil_ = HoldUntil; }

    // The most requests open at the same time since the start or the last ResetMostOpen.
    int MostOpen() const { return MostOpen_; }
    int Open() const { return Open_; }
    void ResetMostOpen() { MostOpen_ = Open_.load(); }
    std::size_t RequestCount(const std::string& Path) const {
        std::lock_guard Lock(Mutex_);
        return static_cast<std::size_t>(std::count(Requests_.begin(), Requests_.end(), Path));
    }
    std::size_t Requests() const {
        std::lock_guard Lock(Mutex_);
        return Requests_.size();
    }

private:
    struct Answer {
        int Status = 404;
        std::string Reason = "File not found";
        std::string Body = "<html><body>File not found</body></html>";
        bool Silent = false;
        bool AtOnce = false;
    };
    struct Client {
        int Fd = -1;
        std::string Head;
        std::string Path;
        bool Counted = false; // its request is in and not yet answered
        bool Done = false;
    };
    static Client Accepted(int Fd) {
        Client C;
        C.Fd = Fd;
        return C;
    }

    void Set(const std::string& Path, Answer A) {
        std::lock_guard Lock(Mutex_);
        Answers_[Path] = std::move(A);
    }

    void Run() {
        auto LastNew = std::chrono::steady_clock::now();
        while (!Stop_) {
            for (int Fd; (Fd = Listener_.Accept(std::chrono::milliseconds(0))) >= 0;) Clients_.push_back(Accepted(Fd));
            std::vector<pollfd> Polled;
            for (const Client& C : Clients_) Polled.push_back({C.Fd, POLLIN, 0});
            if (Polled.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            else
                poll(Polled.data(), Polled.size(), 5);
            for (std::size_t I = 0; I < Polled.size(); ++I)
                if (Polled[I].revents != 0 && Read(Clients_[I])) LastNew = std::chrono::steady_clock::now();
            const bool Release = Open_ >= HoldUntil_ ||
                                 std::chrono::steady_clock::now() - LastNew >= std::chrono::milliseconds(QuietMs_);
            for (Client& C : Clients_)
                if (Release && C.Counted) Reply(C);
            Clients_.erase(std::remove_if(Clients_.begin(), Clients_.end(),
                                          [](const Client& C) {
                                              if (C.Done) close(C.Fd);
                                              return C.Done;
                                          }),
                           Clients_.end());
        }
    }

    // Reads what came; true when a request became complete.
    bool Read(Client& C) {
        char Buffer[4096];
        const ssize_t N = recv(C.Fd, Buffer, sizeof Buffer, MSG_DONTWAIT);
        if (N < 0 && (errno == EAGAIN || errno == EINTR)) return false;
        if (N <= 0) {
            // The client gave up (or closed after its answer).
            if (C.Counted) --Open_;
            C.Counted = false;
            C.Done = true;
            return false;
        }
        if (!C.Path.empty()) return false;
        C.Head.append(Buffer, static_cast<std::size_t>(N));
        if (C.Head.find("\r\n\r\n") == std::string::npos) return false;
        const std::size_t First = C.Head.find(' '), Second = C.Head.find(' ', First + 1);
        C.Path = First == std::string::npos || Second == std::string::npos
                     ? "/"
                     : C.Head.substr(First + 1, Second - First - 1);
        bool AtOnce = false;
        {
            std::lock_guard Lock(Mutex_);
            Requests_.push_back(C.Path);
            if (auto It = Answers_.find(C.Path); It != Answers_.end()) AtOnce = It->second.AtOnce;
        }
        if (AtOnce) {
            Send(C);
            return false;
        }
        C.Counted = true;
        MostOpen_ = std::max(MostOpen_.load(), ++Open_);
        return true;
    }

    void Reply(Client& C) {
        if (!Send(C)) return;
        --Open_;
        C.Counted = false;
    }

    // The answer of the client's path; false for a silent one, which is not answered.
    bool Send(Client& C) {
        Answer A;
        {
            std::lock_guard Lock(Mutex_);
            if (auto It = Answers_.find(C.Path); It != Answers_.end()) A = It->second;
        }
        if (A.Silent) return false;
        const std::string Text = "HTTP/1.0 " + std::to_string(A.Status) + " " + A.Reason +
                                 "\r\nContent-Length: " + std::to_string(A.Body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + A.Body;
        for (std::size_t Sent = 0; Sent < Text.size();) {
            pollfd Out{C.Fd, POLLOUT, 0};
            if (poll(&Out, 1, 1000) <= 0) break;
            const ssize_t N = send(C.Fd, Text.data() + Sent, Text.size() - Sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (N < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (N <= 0) break;
            Sent += static_cast<std::size_t>(N);
        }
        C.Done = true;
        return true;
    }

    LoopbackListener Listener_;
    std::atomic<int> HoldUntil_;
    const int QuietMs_;
    std::atomic<bool> Stop_{false};
    std::atomic<int> Open_{0};
    std::atomic<int> MostOpen_{0};
    mutable std::mutex Mutex_;
    std::map<std::string, Answer> Answers_;
    std::vector<std::string> Requests_;
    std::vector<Client> Clients_;
    std::thread Thread_;
};

} // namespace test
