/*
 * Decides which process is the first instance and carries a later one's command line over to it.
 * An flock on the lock file is the sole judge: the holder is first, and the socket beside it is
 * only the way to talk to it. In a later process Start alternates between trying the lock and
 * SendToFirst until one settles the matter or time runs out. In the first process the listener
 * thread runs accept, Receive and Answer for one peer at a time, and the handler's decision
 * returns through the shared TState and its pipe as a one-byte reply. Shutdown goes in the
 * opposite order: thread, socket file, then lock.
 */
#include "platform/os/SingleInstance.h"

#include "platform/os/ProcessInfo.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

using TClock = std::chrono::steady_clock;

// A deadline that has passed gives 0 because poll takes a negative time-out as "wait for ever".
// The cast drops fractions, so 0.6 ms left also gives 0.
int MillisecondsLeft(TClock::time_point Deadline) {
    auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now()).count();
    return Left < 0 ? 0 : static_cast<int>(Left);
}

// Waits for the descriptor until the deadline; false on time-out or error.
bool WaitFor(int Fd, short Events, TClock::time_point Deadline) {
    // The deadline is a fixed point in time, so a wait resumed after a signal gets only the rest
    // of its time.
    for (;;) {
        pollfd P{Fd, Events, 0};
        int N = poll(&P, 1, MillisecondsLeft(Deadline));
        if (N < 0 && errno == EINTR) continue;
        // A hang-up counts as ready, since the following recv must run to see the end of the
        // stream.
        return N > 0 && (P.revents & (Events | POLLHUP)) != 0;
    }
}

// False when the path and its closing zero do not fit: on Linux sun_path has 108 bytes, so 107
// characters are the longest path.
bool FillAddress(const std::string& Path, sockaddr_un& Address) {
    std::memset(&Address, 0, sizeof Address);
    Address.sun_family = AF_UNIX;
    if (Path.size() >= sizeof Address.sun_path) return false;
    std::memcpy(Address.sun_path, Path.c_str(), Path.size() + 1);
    return true;
}

// Owns one descriptor and closes it on every way out of a scope; -1 or a failed call's result
// means none. It is not copyable because two owners would close the same number twice, and by then
// it may belong to another file.
class TFd {
public:
    explicit TFd(int Fd = -1) : FFd(Fd) {}
    ~TFd() {
        if (FFd >= 0) close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

// The display as one X server: without the screen number, and "unix" as no host.
std::string ServerOfDisplay(const std::string& Display) {
    std::string Server = Display;
    const std::size_t Colon = Server.rfind(':');
    if (Colon == std::string::npos) return Server;
    // The dot is looked for after the last colon, so dots in a host name stay: "host.lan:1.0"
    // becomes "host.lan:1".
    if (const std::size_t Dot = Server.find('.', Colon); Dot != std::string::npos) Server.resize(Dot);
    // Only the four letters go, the colon stays: "unix:0" becomes ":0", the same as the local
    // short form.
    if (Server.starts_with("unix:")) Server.erase(0, 4);
    return Server;
}

// Waiting is the only value that is ever left; the other three are final.
enum TDecision : int { Waiting, Taken, Refused, NotWaited };

} // namespace

// Shared by the listener and the handler's TInstanceAnswer, so an answer given long after the
// listener gave up still finds an open pipe. The last holder closes it.
struct TInstanceAnswer::TState {
    std::atomic<int> Decision{Waiting};
    // Written once the decision is made, so the listener can wait for it with its stop.
    int Pipe[2] = {-1, -1};
    ~TState() {
        for (int Fd : Pipe)
            if (Fd >= 0) close(Fd);
    }
    // The exchange lets exactly one caller leave Waiting, whichever thread it is on. Only that
    // caller writes, so the pipe gets one byte at most and the write can not block on a full pipe.
    bool Decide(TDecision D) {
        int Expected = Waiting;
        if (!Decision.compare_exchange_strong(Expected, D)) return false;
        const char B = 1;
        (void)!write(Pipe[1], &B, 1);
        return true;
    }
};

// True just for the call that made the decision: a second Take, or one after Refuse, returns false
// as well.
bool TInstanceAnswer::Take() {
    return FState->Decide(Taken);
}

void TInstanceAnswer::Refuse() {
    FState->Decide(Refused);
}

// Each byte is xored in and the product wraps at 64 bits, so the key depends on the order of the
// bytes and is the same in every process.
std::string InstanceKey(const std::string& RealPath, const std::string& Display) {
    std::uint64_t Hash = 14695981039346656037ull;
    auto Add = [&Hash](unsigned char C) {
        Hash ^= C;
        Hash *= 1099511628211ull;
    };
    for (unsigned char C : RealPath) Add(C);
    // A program without a display keeps the key of its path alone.
    if (const std::string Server = ServerOfDisplay(Display); !Server.empty()) {
        // The zero byte can not occur in a path, so it marks where the path ends: "/a" with "b:1"
        // and "/ab" with ":1" are hashed as different bytes.
        Add('\0');
        for (unsigned char C : Server) Add(C);
    }
    static constexpr char Digits[] = "0123456789abcdef";
    std::string Key(16, '0');
    // Filled from the right, lowest four bits last, and padded with zeros: a hash of 0x1f would
    // give fourteen zeros and "1f".
    for (int I = 15; I >= 0; --I, Hash >>= 4) Key[static_cast<std::size_t>(I)] = Digits[Hash & 15];
    return Key;
}

std::string PrivateRuntimeFolder() {
    std::optional<std::string> Dir = EnvironmentVariable("XDG_RUNTIME_DIR");
    if (!Dir || Dir->empty() || (*Dir)[0] != '/') return {};
    struct stat St {};
    // lstat looks at a link itself, which then fails the folder test. The mask 077 covers group
    // and others: 0700 leaves 0 and passes, 0750 leaves 050 and does not.
    if (lstat(Dir->c_str(), &St) != 0 || !S_ISDIR(St.st_mode) || St.st_uid != geteuid() || (St.st_mode & 077) != 0)
        return {};
    return Dir->back() == '/' ? *Dir : *Dir + '/';
}

std::vector<std::string> ProcessArguments() {
    std::ifstream In("/proc/self/cmdline", std::ios::binary);
    std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    std::vector<std::string> Arguments;
    std::size_t Start = 0;
    // Each argument ends with a zero byte, so empty ones are kept and the last zero adds none:
    // "a", zero, zero, "b", zero gives "a", "" and "b".
    while (Start < Text.size()) {
        std::size_t End = Text.find('\0', Start);
        if (End == std::string::npos) End = Text.size();
        Arguments.push_back(Text.substr(Start, End - Start));
        Start = End + 1;
    }
    return Arguments;
}

struct TInstanceGuard::TListener {
    int Socket = -1;
    int Wake[2] = {-1, -1};
    std::thread Thread;
    TOptions Options;
    TInstanceMessageHandler Handler;

    // The wake byte is never read, so it stays visible to both polls: it ends a wait in Answer
    // first and then the loop in Run. The descriptors may be closed only after the join, as the
    // thread polls them until then. A handler still running holds up the join.
    ~TListener() {
        if (Wake[1] >= 0) {
            char B = 0;
            (void)!write(Wake[1], &B, 1);
        }
        if (Thread.joinable()) Thread.join();
        for (int Fd : {Socket, Wake[0], Wake[1]})
            if (Fd >= 0) close(Fd);
    }

    void Run() {
        for (;;) {
            pollfd P[2] = {{Socket, POLLIN, 0}, {Wake[0], POLLIN, 0}};
            if (poll(P, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Looked at before the socket, so a stop wins over a peer that is already waiting.
            if (P[1].revents) return;
            if (P[0].revents & POLLIN) {
                // Peer is closed at the end of each pass; for a refused or dropped peer that close
                // is the whole answer, which SendToFirst reads as the end of the stream.
                TFd Peer(accept4(Socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
                if (Peer.Get() < 0) continue;
                std::string Message;
                if (!Receive(Peer.Get(), Message)) continue;
                if (const char Reply = Answer(Message); Reply != 0) send(Peer.Get(), &Reply, 1, MSG_NOSIGNAL);
            }
        }
    }

    // '1': taken; '0': busy (no answer in time); 0: refused or stopping, the peer gets no reply.
    char Answer(const std::string& Message) {
        if (!Handler) return '1';
        auto State = std::make_shared<TInstanceAnswer::TState>();
        // Without a pipe the decision could not be waited for, so the handler is not called and
        // the peer is told to try later.
        if (pipe2(State->Pipe, O_CLOEXEC) != 0) return '0';
        Handler(Message, TInstanceAnswer(State));
        // Counted from the handler's return: 4 s with the default time-out of 2000 ms, while the
        // sender allows 6 s for the whole exchange.
        const TClock::time_point Deadline = TClock::now() + 2 * Options.Timeout;
        bool Stopping = false;
        for (;;) {
            pollfd P[2] = {{State->Pipe[0], POLLIN, 0}, {Wake[0], POLLIN, 0}};
            const int N = poll(P, 2, MillisecondsLeft(Deadline));
            if (N < 0 && errno == EINTR) continue;
            Stopping = N > 0 && P[1].revents != 0;
            break;
        }
        // From here on a late answer changes nothing.
        State->Decide(NotWaited);
        // The stored decision counts, not what poll reported. A Take that slips in between the
        // time-out and Decide(NotWaited) still gets '1', so the handler and the new start agree on
        // who runs the command line.
        switch (State->Decision.load()) {
        case Taken: return '1';
        case Refused: return 0;
        default: return Stopping ? 0 : '0';
        }
    }

    // Checks the peer's user before reading a byte, then collects until the peer shuts down its
    // sending side; there is no length field. False means the text is incomplete or not allowed
    // and must not reach the handler.
    bool Receive(int Peer, std::string& Message) {
        ucred Cred{};
        socklen_t Length = sizeof Cred;
        if (getsockopt(Peer, SOL_SOCKET, SO_PEERCRED, &Cred, &Length) != 0) return false;
        uid_t Allowed = Options.AllowedUser == static_cast<uid_t>(-1) ? geteuid() : Options.AllowedUser;
        if (Cred.uid != Allowed) return false;
        // One deadline for the whole message, so a peer that sends a byte now and then can not
        // hold the listener longer.
        const TClock::time_point Deadline = TClock::now() + Options.Timeout;
        char Buffer[4096];
        for (;;) {
            if (!WaitFor(Peer, POLLIN, Deadline)) return false;
            ssize_t N = recv(Peer, Buffer, sizeof Buffer, 0);
            if (N < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (N < 0) return false;
            if (N == 0) break;
            // Tested before appending, so the text never outgrows the limit; a message of exactly
            // MaxMessageSize bytes is still accepted.
            if (Message.size() + static_cast<std::size_t>(N) > Options.MaxMessageSize) return false;
            Message.append(Buffer, static_cast<std::size_t>(N));
        }
        return true;
    }
};

TInstanceGuard::TInstanceGuard(std::string Folder, std::string Key, TOptions Options)
    : FFolder(std::move(Folder)), FKey(std::move(Key)), FOptions(Options) {
    // The file names are made by plain joining, which needs the slash. An empty folder stays empty
    // so that Start can reject it.
    if (!FFolder.empty() && FFolder.back() != '/') FFolder += '/';
}

TInstanceGuard::TInstanceGuard(std::string Folder, std::string Key)
    : TInstanceGuard(std::move(Folder), std::move(Key), TOptions{}) {}

TInstanceGuard::~TInstanceGuard() {
    // Only an instance that listened or left a marker owns the socket's name; a second instance
    // must not remove the first one's socket.
    if (FListener || FEndingMarker) {
        FListener.reset();
        unlink(SocketFileName().c_str());
    }
    // Released last, so a new instance never finds the lock free while the old
    // socket still answers.
    if (FLockFd >= 0) close(FLockFd);
}

// The lock file is left in place at the end. If it were removed, one process could hold the lock
// on the old file while another locks a new one of the same name.
std::string TInstanceGuard::LockFileName() const {
    return FFolder + FKey + ".lock";
}

std::string TInstanceGuard::SocketFileName() const {
    return FFolder + FKey + ".socket";
}

TInstanceRole TInstanceGuard::Start(const std::string& Message, TInstanceMessageHandler Handler) {
    sockaddr_un Address{};
    if (FFolder.empty() || !FillAddress(SocketFileName(), Address)) {
        FErrorText = "No folder for the instance lock.";
        return TInstanceRole::Failed;
    }
    // Close-on-exec matters for the lock: a child that inherited the descriptor would keep it held
    // after this process has ended. A link in place of the file makes the open fail.
    FLockFd = open(LockFileName().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (FLockFd < 0) {
        FErrorText = std::strerror(errno);
        return TInstanceRole::Failed;
    }
    const TClock::time_point Start = TClock::now();
    bool Ending = false;
    bool Busy = false;
    for (;;) {
        if (flock(FLockFd, LOCK_EX | LOCK_NB) == 0) break;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            FErrorText = std::strerror(errno);
            return TInstanceRole::Failed;
        }
        // Reached only when another process holds the lock, so a first instance may have a command
        // line of any length.
        if (Message.size() > FOptions.MaxMessageSize) {
            FErrorText = "The command line is too long to hand over.";
            return TInstanceRole::Second;
        }
        const TSendResult Sent = SendToFirst(Message);
        if (Sent == TSendResult::Done) return TInstanceRole::Second;
        // A first instance that is still starting has no socket yet; one that
        // is ending has none any more or refuses, and a busy one may take it
        // later: the lock and the hand-over are tried again, for longer when
        // the instance said it is ending or busy.
        if (Sent == TSendResult::Refused) Ending = true;
        if (Sent == TSendResult::Busy) Busy = true;
        const auto Waited = TClock::now() - Start;
        // With the defaults an unreachable instance is given up after 2 s, one that once said it
        // is ending or busy after 10 s. The max keeps a short EndingWait from cutting the normal
        // time-out.
        if (Waited >= std::max(FOptions.Timeout, Ending || Busy ? FOptions.EndingWait : FOptions.Timeout)) {
            const std::string Seconds =
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(FOptions.EndingWait).count());
            FErrorText = Ending ? "The running instance is ending and has not ended within " + Seconds +
                                      " s; start the program again once it has."
                         : Busy ? "The running instance is busy and did not take the command line within " + Seconds +
                                      " s; start the program again later."
                                : "The running instance can not be reached.";
            return TInstanceRole::Second;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // A socket left by an instance that died is stale: the lock proves it.
    unlink(SocketFileName().c_str());
    auto Listener = std::make_unique<TListener>();
    Listener->Options = FOptions;
    Listener->Handler = std::move(Handler);
    Listener->Socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The lock alone makes this the first instance, so a failure here still returns First, with
    // the error text set. The local listener then closes what it opened, and later starts find
    // nobody to talk to.
    if (Listener->Socket < 0 || bind(Listener->Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 ||
        listen(Listener->Socket, 8) != 0 || pipe2(Listener->Wake, O_CLOEXEC) != 0) {
        FErrorText = std::strerror(errno);
        return TInstanceRole::First;
    }
    // The plain pointer stays valid when the unique_ptr is moved, and the listener's destructor
    // joins the thread before the object goes.
    TListener* L = Listener.get();
    Listener->Thread = std::thread([L] { L->Run(); });
    FListener = std::move(Listener);
    return TInstanceRole::First;
}

// The thread must have ended before the name is unlinked and reused, and O_EXCL needs the name to
// be free. Only the marker's existence counts, so it is closed at once; FEndingMarker makes the
// destructor remove it.
void TInstanceGuard::StopListening() {
    if (!FListener) return;
    FListener.reset();
    unlink(SocketFileName().c_str());
    // A file in place of the socket tells a new start that this instance ends.
    TFd Marker(open(SocketFileName().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    FEndingMarker = Marker.Get() >= 0;
}

// Makes one attempt on a new connection. NotConnected, Refused and Busy let Start try again; Done
// ends its loop, whether or not the command line was taken.
TInstanceGuard::TSendResult TInstanceGuard::SendToFirst(const std::string& Message) {
    sockaddr_un Address{};
    // The result needs no check: Start has already filled an address from the same name.
    FillAddress(SocketFileName(), Address);
    TFd Socket(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (Socket.Get() < 0) return TSendResult::NotConnected;
    if (connect(Socket.Get(), reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0) {
        // Not a socket: the marker of an instance that is ending.
        struct stat St {};
        const bool Marker = lstat(SocketFileName().c_str(), &St) == 0 && S_ISREG(St.st_mode);
        return Marker ? TSendResult::Refused : TSendResult::NotConnected;
    }
    // Longer than the listener's own time-out: it may be busy with a peer that stalls.
    const TClock::time_point Deadline = TClock::now() + 3 * FOptions.Timeout;
    std::size_t Sent = 0;
    int SendError = 0;
    while (Sent < Message.size()) {
        if (!WaitFor(Socket.Get(), POLLOUT, Deadline)) break;
        // The socket itself is blocking, so MSG_DONTWAIT keeps the deadline in WaitFor's hands.
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a signal that would end the
        // program.
        ssize_t N = send(Socket.Get(), Message.data() + Sent, Message.size() - Sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (N < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (N <= 0) {
            SendError = N < 0 ? errno : 0;
            break;
        }
        Sent += static_cast<std::size_t>(N);
    }
    // Shutting down the sending side is what tells Receive that the message is complete; the other
    // direction stays open for the reply.
    if (Sent == Message.size() && shutdown(Socket.Get(), SHUT_WR) == 0 && WaitFor(Socket.Get(), POLLIN, Deadline)) {
        char Ack = 0;
        const ssize_t N = recv(Socket.Get(), &Ack, 1, 0);
        FHandedOver = N == 1 && Ack == '1';
        if (N == 1 && Ack == '0') return TSendResult::Busy;
        // Closed without an answer: the instance is ending, or stopped listening meanwhile.
        if (N <= 0 && (N == 0 || errno == ECONNRESET)) return TSendResult::Refused;
    } else if (SendError == EPIPE || SendError == ECONNRESET) {
        return TSendResult::Refused;
    }
    // Connected to a running first instance that did not answer: the hand-over is over either way.
    if (!FHandedOver) FErrorText = "The running instance did not take the command line.";
    return TSendResult::Done;
}

} // namespace platform
