#pragma once

// A server on 127.0.0.1 that takes every connection and never answers: a web
// site that is slow or has stopped answering. The connections stay open until
// the server goes.

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace test {

class SilentServer {
public:
    SilentServer() {
        Listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (Listen_ < 0) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(Listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(Listen_, 16) != 0) {
            const int code = errno;
            close(Listen_);
            throw std::runtime_error("bind/listen on 127.0.0.1: " + std::string(std::strerror(code)));
        }
        socklen_t length = sizeof address;
        getsockname(Listen_, reinterpret_cast<sockaddr*>(&address), &length);
        Port_ = ntohs(address.sin_port);
        Thread_ = std::thread([this] { Run(); });
    }
    ~SilentServer() {
        Stop_ = true;
        Thread_.join();
        for (int fd : Accepted_) close(fd);
        close(Listen_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(Port_) + "/"; }
    // Connections taken so far.
    int Connections() const { return Count_; }

private:
    void Run() {
        while (!Stop_) {
            pollfd p{Listen_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int fd = accept4(Listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            Accepted_.push_back(fd);
            ++Count_;
        }
    }

    int Listen_ = -1;
    int Port_ = 0;
    std::atomic<bool> Stop_{false};
    std::atomic<int> Count_{0};
    std::vector<int> Accepted_;
    std::thread Thread_;
};

} // namespace test
