#pragma once

// One running instance per program file and display. The first instance holds
// an flock on a file in a private folder and listens on a Unix-domain socket
// beside it, both named by a hash of the program's real path and its display; a
// later instance finds the lock taken, sends its command line over the socket
// and ends once the first has answered that it took it. The listener accepts
// only peers of its own user, a message of at most MaxMessageSize bytes, and
// drops a peer that does not finish within the time-out.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// A hexadecimal hash of the path and the display, for the lock and socket
// names. The display's screen number does not count (":1" and ":1.0" are one
// display), nor "unix" as its host.
std::string InstanceKey(const std::string& RealPath, const std::string& Display = {});
// $XDG_RUNTIME_DIR when it is a folder of this user with no access for
// others (not a link), else empty.
std::string PrivateRuntimeFolder();
// The command line of this process from /proc/self/cmdline, one argument an
// item.
std::vector<std::string> ProcessArguments();

enum class TInstanceRole { First, Second, Failed };

// The first instance's answer to one hand-over, given once from any thread.
// The listener waits for it (twice the time-out at most) before it answers
// the new start: Take tells it the command line was taken, Refuse that this
// instance is ending (the new start then waits for the end); no answer in time
// tells it the instance is busy.
class TInstanceAnswer {
public:
    struct TState;
    explicit TInstanceAnswer(std::shared_ptr<TState> State) : FState(std::move(State)) {}
    // False when the listener no longer waits for it: the command line must not be used then.
    bool Take();
    void Refuse();

private:
    std::shared_ptr<TState> FState;
};

// Sent and received texts are the whole command line.
using TInstanceMessageHandler = std::function<void(const std::string& Message, TInstanceAnswer Answer)>;

class TInstanceGuard {
public:
    struct TOptions {
        std::size_t MaxMessageSize = 64 * 1024;
        std::chrono::milliseconds Timeout{2000};
        // How long a new start waits for an instance that is ending (it holds
        // the lock but takes no hand-over) before it gives up.
        std::chrono::milliseconds EndingWait{10000};
        // The user a peer must run as; the effective user when unset.
        uid_t AllowedUser = static_cast<uid_t>(-1);
    };

    // Folder: a private folder (mode 0700) that holds the lock and the socket.
    TInstanceGuard(std::string Folder, std::string Key, TOptions Options);
    TInstanceGuard(std::string Folder, std::string Key);
    ~TInstanceGuard();
    TInstanceGuard(const TInstanceGuard&) = delete;
    TInstanceGuard& operator=(const TInstanceGuard&) = delete;

    // First: this process holds the lock and listens; the handler is called on
    // the listener's own thread for every accepted message (without one every
    // message counts as taken). Second: another
    // process holds the lock and Message was handed to it (HandedOver) or not.
    // Failed: neither lock nor socket could be used (the error is in
    // ErrorText).
    TInstanceRole Start(const std::string& Message, TInstanceMessageHandler Handler);
    bool HandedOver() const { return FHandedOver; }
    // The program is ending: later starts are not handed over to it but wait
    // until the lock is free and run as the first instance. The lock stays
    // held until the guard goes.
    void StopListening();
    const std::string& ErrorText() const { return FErrorText; }

    std::string LockFileName() const;
    std::string SocketFileName() const;

private:
    struct TListener;
    enum class TSendResult { NotConnected, Refused, Busy, Done };
    TSendResult SendToFirst(const std::string& Message);

    std::string FFolder;
    std::string FKey;
    TOptions FOptions;
    int FLockFd = -1;
    bool FHandedOver = false;
    bool FEndingMarker = false;
    std::string FErrorText;
    std::unique_ptr<TListener> FListener;
};

} // namespace platform
