#pragma once

// An X server of the test's own (Xvfb with RandR), so that modes the test adds
// and switches never reach the display that other tests share. DISPLAY points
// to it while it lives.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class TPrivateXServer {
public:
    // Owner: the server ends with this object. LastClient: it ends by itself
    // when its last client disconnects, so a process whose toolkit keeps its
    // connection to the end can use it for its whole life.
    enum class TLifetime { Owner, LastClient };

    // Screen: its size and depth as Xvfb takes it ("800x600x24").
    explicit TPrivateXServer(TLifetime Lifetime = TLifetime::Owner, const std::string& Screen = "1280x1024x24")
        : FLifetime(Lifetime) {
        if (const char* Old = std::getenv("DISPLAY")) FOldDisplay = Old;
        int Pipe[2];
        if (pipe(Pipe) != 0) return;
        fcntl(Pipe[0], F_SETFD, FD_CLOEXEC);
        std::string Fd = std::to_string(Pipe[1]);
        const char* Reset = Lifetime == TLifetime::Owner ? "-noreset" : "-terminate";
        const char* Argv[] = {"Xvfb",      "-displayfd", Fd.c_str(), "-screen",    "0",     Screen.c_str(),
                              "-nolisten", "tcp",        Reset,      "+extension", "RANDR", nullptr};
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        // Neither output stream is the test's: a server that outlives the test would hold CTest's
        // pipe open, and CTest waits for its end.
        posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
        int Error = posix_spawnp(&FPid, "Xvfb", &Actions, nullptr, const_cast<char**>(Argv), environ);
        posix_spawn_file_actions_destroy(&Actions);
        close(Pipe[1]);
        if (Error != 0) {
            FPid = 0;
            close(Pipe[0]);
            return;
        }
        // The server writes its display number once it accepts clients.
        std::string Number;
        for (;;) {
            pollfd P{Pipe[0], POLLIN, 0};
            if (poll(&P, 1, 10000) <= 0) break;
            char C = 0;
            if (read(Pipe[0], &C, 1) != 1 || C == '\n') break;
            Number += C;
        }
        close(Pipe[0]);
        if (Number.empty()) return;
        FDisplay = ":" + Number;
        ::setenv("DISPLAY", FDisplay.c_str(), 1);
    }
    ~TPrivateXServer() {
        if (FPid > 0 && FLifetime == TLifetime::Owner) {
            kill(FPid, SIGTERM);
            // A server that does not end within 10 s (a loaded machine, a client it still serves)
            // is killed: a test never waits without bound for its own server.
            for (int Tenth = 0; Tenth < 100; ++Tenth) {
                if (waitpid(FPid, nullptr, WNOHANG) == FPid) {
                    FPid = 0;
                    break;
                }
                usleep(100000);
            }
            if (FPid > 0) {
                kill(FPid, SIGKILL);
                waitpid(FPid, nullptr, 0);
            }
        }
        if (FOldDisplay.empty())
            ::unsetenv("DISPLAY");
        else
            ::setenv("DISPLAY", FOldDisplay.c_str(), 1);
    }
    TPrivateXServer(const TPrivateXServer&) = delete;
    TPrivateXServer& operator=(const TPrivateXServer&) = delete;

    bool Running() const { return !FDisplay.empty(); }
    // Ends the server at once, as a crash does: its clients lose their connection.
    void Kill() {
        if (FPid <= 0) return;
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
        FPid = 0;
    }
    const std::string& Display() const { return FDisplay; }

private:
    TLifetime FLifetime;
    pid_t FPid = 0;
    std::string FDisplay;
    std::string FOldDisplay;
};
