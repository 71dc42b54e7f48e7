#pragma once

// The Scroll Lock light belongs to the X server that the window tests share:
// a test that switches it holds this lock, so two such tests running at once
// never see each other's light.

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

class TScrollLockGuard {
public:
    TScrollLockGuard() {
        const char* Display = std::getenv("DISPLAY");
        std::string Name = "/tmp/renovo-tests-scroll-lock";
        if (Display) Name += Display;
        FFile = ::open(Name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (FFile >= 0) ::flock(FFile, LOCK_EX);
    }
    ~TScrollLockGuard() {
        if (FFile >= 0) ::close(FFile);
    }
    TScrollLockGuard(const TScrollLockGuard&) = delete;
    TScrollLockGuard& operator=(const TScrollLockGuard&) = delete;

private:
    int FFile = -1;
};
