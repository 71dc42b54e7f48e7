#pragma once

// A listening socket on 127.0.0.1 at a port the system picks, for the test servers. Closed when
// it goes; connections are taken with a time-out, so a server's loop can look at its stop flag.

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace test {

class LoopbackListener {
public:
    // Backlog: connections the system keeps waiting for Accept (a server taking many at once wants more).
    explicit LoopbackListener(int Backlog = 16) {
        Fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (Fd_ < 0) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
        int yes = 1;
        setsockopt(Fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (bind(Fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(Fd_, Backlog) != 0) {
            const int code = errno;
            close(Fd_);
            throw std::runtime_error("bind/listen on 127.0.0.1: " + std::string(std::strerror(code)));
        }
        socklen_t length = sizeof address;
        getsockname(Fd_, reinterpret_cast<sockaddr*>(&address), &length);
        Port_ = ntohs(address.sin_port);
    }
    ~LoopbackListener() { close(Fd_); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int Port() const { return Port_; }

    // The next connection (close-on-exec), or -1 when none came within Wait. The caller closes it.
    int Accept(std::chrono::milliseconds Wait) const {
        pollfd pfd{Fd_, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(Wait.count())) <= 0) return -1;
        return accept4(Fd_, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    int Fd_ = -1;
    int Port_ = 0;
};

} // namespace test
