#pragma once

// A server on 127.0.0.1 that takes every connection and never answers: a web
// site that is slow or has stopped answering. The connections stay open until
// the server goes.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/LoopbackListener.h"

namespace test {

class SilentServer {
public:
    SilentServer() {
        Thread_ = std::thread([this] { Run(); });
    }
    ~SilentServer() {
        Stop_ = true;
        Thread_.join();
        for (int fd : Accepted_) close(fd);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(Listener_.Port()) + "/"; }
    // Connections taken so far.
    int Connections() const { return Count_; }

private:
    void Run() {
        while (!Stop_) {
            const int fd = Listener_.Accept(std::chrono::milliseconds(50));
            if (fd < 0) continue;
            Accepted_.push_back(fd);
            ++Count_;
        }
    }

    LoopbackListener Listener_;
    std::atomic<bool> Stop_{false};
    std::atomic<int> Count_{0};
    std::vector<int> Accepted_;
    std::thread Thread_;
};

} // namespace test
