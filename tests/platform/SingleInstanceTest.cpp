/*
 * Checks that one instance per key runs as the first and that later starts hand it their command
 * line through a local socket. The first holds a lock file and listens on a thread of its own; its
 * handler gets each message with an answer object, and the new start's role and error text follow
 * from that answer. Several guards live in one process here, and child processes play a foreign
 * user and a crashed holder. The waits are tied together: a case that expects the first to end
 * needs EndingWait to be longer than the sleeps before that end.
 */
#include "platform/os/SingleInstance.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::TInstanceGuard;
using platform::TInstanceRole;
using namespace std::chrono_literals;

// The messages a first instance received, waited for across its listener thread.
struct TInbox {
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<std::string> Messages;

    // The handler keeps a pointer to this inbox, so the inbox is declared before the guard that
    // calls it and outlives that guard.
    platform::TInstanceMessageHandler Handler() {
        return [this](const std::string& M, platform::TInstanceAnswer Answer) {
            // A message counts as received only if Take succeeds; one whose sender no longer waits
            // is left out, so the inbox agrees with what the sender was told.
            if (!Answer.Take()) return;
            std::lock_guard G(Lock);
            Messages.push_back(M);
            Changed.notify_all();
        };
    }
    // Returns whatever has arrived when the limit passes, perhaps fewer than Count. Tests that
    // expect silence use this: they ask for one message with a short limit and check that the list
    // is empty.
    std::vector<std::string> WaitFor(std::size_t Count, std::chrono::milliseconds Limit = 5s) {
        std::unique_lock G(Lock);
        Changed.wait_for(G, Limit, [&] { return Messages.size() >= Count; });
        return Messages;
    }
};

// Connects without a guard, so that a test can send what a guard would not, or nothing at all. The
// caller closes the descriptor; -1 means that no connection was made.
int ConnectRaw(const std::string& Path) {
    int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un A{};
    A.sun_family = AF_UNIX;
    std::snprintf(A.sun_path, sizeof A.sun_path, "%s", Path.c_str());
    if (connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) {
        close(Fd);
        return -1;
    }
    return Fd;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    TTempFolder Folder;
    // A small cap and a short time-out keep the oversize and silent-peer cases quick. Sleeps below
    // are written as multiples of Timeout, so changing it shifts them against the fixed EndingWait
    // values.
    TInstanceGuard::TOptions Options{.MaxMessageSize = 64, .Timeout = 300ms};
};

TEST_F(SingleInstanceTest, KeyDependsOnThePathAndTheDisplayServer) {
    using platform::InstanceKey;
    EXPECT_EQ(InstanceKey("/opt/a/Tool"), InstanceKey("/opt/a/Tool"));
    EXPECT_NE(InstanceKey("/opt/a/Tool"), InstanceKey("/opt/b/Tool"));
    EXPECT_EQ(InstanceKey("/x").size(), 16u);
    // The screen number after the dot does not count and "unix:1" is the local ":1", but the
    // display number and a host name do: ":1" and ":10" differ although one begins with the other.
    const struct {
        const char* A;
        const char* B;
        bool Same;
    } Displays[] = {
        {":1", ":1", true},  {":1", ":1.0", true}, {":1.0", ":1.1", true},           {"unix:1", ":1", true},
        {":1", ":2", false}, {":1", ":10", false}, {"localhost:10.0", ":10", false}, {"host:1", "other:1", false},
        {":1", "", false},
    };
    for (const auto& D : Displays)
        EXPECT_EQ(InstanceKey("/opt/a/Tool", D.A) == InstanceKey("/opt/a/Tool", D.B), D.Same) << D.A << " " << D.B;
    EXPECT_EQ(InstanceKey("/opt/a/Tool", ""), InstanceKey("/opt/a/Tool"));
}

// The new start learns what the first instance's main thread made of its command line: taken, or
// refused by an instance that is ending (the start waits for the end), or not answered in time by
// a busy one (the start tries again and in the end says so).
TEST_F(SingleInstanceTest, TheNewStartLearnsTheFirstInstancesAnswer) {
    // Longer than the 3 * 300 = 900 ms after which the first ends in the second case, so that
    // start still finds the way free. In the third case the first stays and this wait runs out.
    Options.EndingWait = 1500ms;
    const struct {
        const char* What;
        std::function<void(platform::TInstanceAnswer)> Answer;
        bool FirstEnds;
        TInstanceRole Role;
        bool HandedOver;
        const char* Error;
    } Cases[] = {
        {"taken late, within the wait",
         [](platform::TInstanceAnswer A) {
             // As long as Options.Timeout, so this answer comes late but is still expected to
             // count.
             std::this_thread::sleep_for(300ms);
             A.Take();
         },
         false, TInstanceRole::Second, true, ""},
        {"refused, and the first ends", [](platform::TInstanceAnswer A) { A.Refuse(); }, true, TInstanceRole::First,
         false, ""},
        {"refused, and the first does not end", [](platform::TInstanceAnswer A) { A.Refuse(); }, false,
         TInstanceRole::Second, false, "is ending"},
        {"never answered", [](platform::TInstanceAnswer) {}, false, TInstanceRole::Second, false, "is busy"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        // Each answer is given on a thread of its own, so the handler returns to the listener at
        // once, as it does when a main thread answers later. A start that tries again can add more
        // than one.
        std::vector<std::thread> Answers;
        std::mutex Lock;
        auto First = std::make_unique<TInstanceGuard>(Folder.Path(), "key", Options);
        ASSERT_EQ(First->Start("first",
                               [&](const std::string&, platform::TInstanceAnswer A) {
                                   std::lock_guard G(Lock);
                                   Answers.emplace_back([&C, A] { C.Answer(A); });
                               }),
                  TInstanceRole::First);
        std::thread Ending;
        if (C.FirstEnds)
            Ending = std::thread([&] {
                std::this_thread::sleep_for(3 * Options.Timeout);
                First.reset();
            });
        TInstanceGuard Second(Folder.Path(), "key", Options);
        // Blocks until the message is taken, the first has ended or the waits have run out, so
        // role and error text are final when it returns.
        EXPECT_EQ(Second.Start("second", nullptr), C.Role) << Second.ErrorText();
        EXPECT_EQ(Second.HandedOver(), C.HandedOver) << Second.ErrorText();
        // An empty C.Error is found at position 0, so the first two rows make no demand on the
        // text.
        EXPECT_NE(Second.ErrorText().find(C.Error), std::string::npos) << Second.ErrorText();
        // The thread resets First, and a unique_ptr must not be touched by two threads at once, so
        // it is joined before the reset below.
        if (Ending.joinable()) Ending.join();
        // The first goes before the answer threads are joined: its handler adds to Answers, and
        // the loop below walks that list without the lock.
        First.reset();
        for (std::thread& T : Answers) T.join();
    }
}

// A hand-over waiting for the main thread's answer when the instance stops listening is not
// taken: the new start waits for the end.
TEST_F(SingleInstanceTest, AHandOverPendingAtTheStopIsNotTaken) {
    // Well above the two sleeps of 300 ms before the first is gone, so the new start is still
    // waiting when the lock comes free.
    Options.EndingWait = 3s;
    std::optional<platform::TInstanceAnswer> Pending;
    std::mutex Lock;
    auto First = std::make_unique<TInstanceGuard>(Folder.Path(), "key", Options);
    ASSERT_EQ(First->Start("first",
                           [&](const std::string&, platform::TInstanceAnswer A) {
                               std::lock_guard G(Lock);
                               // Only the first hand-over is kept for the check; answers from
                               // repeated attempts are dropped without a reply.
                               if (!Pending) Pending = A;
                           }),
              TInstanceRole::First);
    std::thread Ending([&] {
        // Gives the new start time to connect and leave its message pending before the listener
        // stops.
        std::this_thread::sleep_for(Options.Timeout);
        First->StopListening();
        // Locked only after StopListening has returned, because the handler on the listener's
        // thread needs the same lock.
        std::lock_guard G(Lock);
        ASSERT_TRUE(Pending.has_value());
        // Take reports whether the sender still waits. On false the command line must not be acted
        // on, since the new start will run it itself.
        EXPECT_FALSE(Pending->Take()) << "the listener no longer waits for it";
        std::this_thread::sleep_for(Options.Timeout);
        First.reset();
    });
    TInstanceGuard Second(Folder.Path(), "key", Options);
    EXPECT_EQ(Second.Start("second", nullptr), TInstanceRole::First) << Second.ErrorText();
    EXPECT_FALSE(Second.HandedOver());
    // The thread uses First, Pending and Lock by reference, so it has to end before they do.
    Ending.join();
}

TEST_F(SingleInstanceTest, SecondHandsItsMessageToTheFirst) {
    TInbox Inbox;
    TInstanceGuard First(Folder.Path(), "key", Options);
    ASSERT_EQ(First.Start("first", Inbox.Handler()), TInstanceRole::First);
    struct stat St {};
    ASSERT_EQ(stat(First.SocketFileName().c_str(), &St), 0);
    EXPECT_TRUE(S_ISSOCK(St.st_mode));

    // Start returns only after the hand-over is answered, so the two messages reach the inbox in
    // this order.
    for (const char* Text : {"prog -Open=a.txt", "prog \"two words\""}) {
        TInstanceGuard Second(Folder.Path(), "key", Options);
        EXPECT_EQ(Second.Start(Text, nullptr), TInstanceRole::Second);
        EXPECT_TRUE(Second.HandedOver());
    }
    EXPECT_EQ(Inbox.WaitFor(2), (std::vector<std::string>{"prog -Open=a.txt", "prog \"two words\""}));

    // Another key is another program.
    TInstanceGuard Other(Folder.Path(), "other", Options);
    // It becomes a first in the same folder while the other first still runs, so lock and socket
    // belong to the key and not to the folder.
    EXPECT_EQ(Other.Start("x", nullptr), TInstanceRole::First);
}

TEST_F(SingleInstanceTest, OversizeAndSilentPeersAreDropped) {
    TInbox Inbox;
    TInstanceGuard First(Folder.Path(), "key", Options);
    ASSERT_EQ(First.Start("first", Inbox.Handler()), TInstanceRole::First);

    TInstanceGuard TooLong(Folder.Path(), "key", Options);
    // One byte over the cap of 64. The role is still Second because the lock is held; only the
    // hand-over fails.
    EXPECT_EQ(TooLong.Start(std::string(65, 'x'), nullptr), TInstanceRole::Second);
    EXPECT_FALSE(TooLong.HandedOver());

    // A peer that sends more than the cap gets no answer.
    int Big = ConnectRaw(First.SocketFileName());
    ASSERT_GE(Big, 0);
    std::string Bytes(100, 'y');
    EXPECT_GT(send(Big, Bytes.data(), Bytes.size(), MSG_NOSIGNAL), 0);
    // Ends the message properly, so the missing answer is due to its size and not to a peer that
    // is still sending.
    shutdown(Big, SHUT_WR);
    char Ack = 0;
    // Either 0 for a closed connection or -1 for a reset one is right; which comes depends on
    // whether unread bytes were left at the close.
    EXPECT_LE(recv(Big, &Ack, 1, 0), 0);
    close(Big);

    // A peer that never finishes is dropped after the time-out; the next one is served.
    int Silent = ConnectRaw(First.SocketFileName());
    ASSERT_GE(Silent, 0);
    TInstanceGuard After(Folder.Path(), "key", Options);
    EXPECT_EQ(After.Start("after", nullptr), TInstanceRole::Second);
    EXPECT_TRUE(After.HandedOver());
    close(Silent);
    // The exact list also proves that neither the 65-byte nor the 100-byte message reached the
    // handler.
    EXPECT_EQ(Inbox.WaitFor(1), std::vector<std::string>{"after"});
}

TEST_F(SingleInstanceTest, PeerOfAnotherUserIsRefused) {
    TInbox Inbox;
    TInstanceGuard::TOptions Strict = Options;
    // Expecting a user id that is not the test's own makes the test's own start the foreign peer,
    // so this needs no root.
    Strict.AllowedUser = geteuid() + 1;
    TInstanceGuard First(Folder.Path(), "key", Strict);
    ASSERT_EQ(First.Start("first", Inbox.Handler()), TInstanceRole::First);
    TInstanceGuard Second(Folder.Path(), "key", Options);
    // A refused peer must not run as the first either: the lock is still held, whoever holds it.
    EXPECT_EQ(Second.Start("hello", nullptr), TInstanceRole::Second);
    EXPECT_FALSE(Second.HandedOver());
    EXPECT_TRUE(Inbox.WaitFor(1, 300ms).empty());
}

TEST_F(SingleInstanceTest, RealOtherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
    TInbox Inbox;
    TInstanceGuard First(Folder.Path(), "key", Options);
    ASSERT_EQ(First.Start("first", Inbox.Handler()), TInstanceRole::First);
    // Let the other user reach the socket, so only the listener's check stands in the way.
    chmod(Folder.Path().c_str(), 0755);
    // Done after Start, because the socket file exists only from then on.
    chmod(First.SocketFileName().c_str(), 0777);
    // A private temporary folder (mode 700 above the test's own) keeps the other user out anyway.
    for (std::filesystem::path Above = std::filesystem::path(Folder.Path()).parent_path();;
         Above = Above.parent_path()) {
        struct stat Info {};
        // Without search permission for others on every folder above, the child's connect would
        // fail by itself and say nothing about the listener's check.
        if (stat(Above.c_str(), &Info) != 0 || !(Info.st_mode & S_IXOTH))
            GTEST_SKIP() << "another user can not pass through " << Above;
        // The parent of the root is the root again, so the walk has to stop here.
        if (Above == Above.root_path()) break;
    }
    // Fetched before the fork: the child has only the forking thread, and a lock held by the
    // listener's thread at that moment would stay locked there. The child therefore keeps to plain
    // system calls and a memory copy.
    const std::string Path = First.SocketFileName();
    pid_t Child = fork();
    if (Child == 0) {
        // The group goes first, since after setuid the process has no right left to change it. The
        // child leaves by _exit, so no destructor of the copied guard runs and removes the
        // parent's files.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un A{};
        A.sun_family = AF_UNIX;
        std::memcpy(A.sun_path, Path.c_str(), Path.size() + 1);
        if (connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) _exit(4);
        (void)!send(Fd, "intruder", 8, MSG_NOSIGNAL);
        shutdown(Fd, SHUT_WR);
        char Ack = 0;
        // Exit code 0 means that an answer byte came and 1 that none did; 3 and 4 are failed
        // preparations, so only 1 passes as a refusal.
        _exit(read(Fd, &Ack, 1) == 1 ? 0 : 1);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 1);
    EXPECT_TRUE(Inbox.WaitFor(1, 300ms).empty());
}

TEST_F(SingleInstanceTest, LockOfADeadInstanceIsRecovered) {
    // Never started, so it takes no lock; it only supplies the file names for this key.
    TInstanceGuard Probe(Folder.Path(), "key", Options);
    const std::string Lock = Probe.LockFileName(), Socket = Probe.SocketFileName();
    // A holder that dies without cleaning up leaves its lock file and socket behind.
    pid_t Child = fork();
    if (Child == 0) {
        // The kernel drops a flock when its holder ends, while the file stays. What the next start
        // finds is therefore a lock file that nobody holds.
        int Fd = open(Lock.c_str(), O_RDWR | O_CREAT, 0600);
        if (Fd < 0 || flock(Fd, LOCK_EX) != 0) _exit(2);
        int S = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un A{};
        A.sun_family = AF_UNIX;
        std::memcpy(A.sun_path, Socket.c_str(), Socket.size() + 1);
        // The bind creates the socket file, and leaving without unlink keeps it there with nobody
        // listening.
        _exit(bind(S, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0 ? 0 : 2);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_EQ(WEXITSTATUS(Status), 0);
    // Makes sure that there is something to recover from before the new first starts.
    ASSERT_EQ(access(Socket.c_str(), F_OK), 0);

    TInbox Inbox;
    TInstanceGuard First(Folder.Path(), "key", Options);
    // Binding to a path that exists fails, so the start has to clear the stale socket before it
    // can listen.
    ASSERT_EQ(First.Start("first", Inbox.Handler()), TInstanceRole::First);
    TInstanceGuard Second(Folder.Path(), "key", Options);
    // A hand-over that works shows that the socket was really replaced, beyond the lock being
    // free.
    EXPECT_EQ(Second.Start("again", nullptr), TInstanceRole::Second);
    EXPECT_EQ(Inbox.WaitFor(1), std::vector<std::string>{"again"});
}

TEST_F(SingleInstanceTest, EndedFirstInstanceLeavesTheWayFree) {
    {
        TInstanceGuard First(Folder.Path(), "key", Options);
        ASSERT_EQ(First.Start("first", nullptr), TInstanceRole::First);
    }
    // The destructor removes the socket file as well, so a later start does not meet a name with
    // no listener behind it.
    EXPECT_NE(access((Folder.Path() + "key.socket").c_str(), F_OK), 0);
    TInstanceGuard Next(Folder.Path(), "key", Options);
    EXPECT_EQ(Next.Start("next", nullptr), TInstanceRole::First);
}

// An instance that is ending takes no hand-over: a new start waits for the end and runs as the
// first, or, when the end does not come, says why it cannot.
TEST_F(SingleInstanceTest, AnEndingInstanceTakesNoHandOver) {
    // Between the 900 ms after which the first ends and the point where waiting gives up; the
    // second round spends it in full.
    Options.EndingWait = 2s;
    for (const bool Ends : {true, false}) {
        SCOPED_TRACE(Ends ? "the first ends" : "the first does not end");
        TInbox Inbox;
        auto First = std::make_unique<TInstanceGuard>(Folder.Path(), "key", Options);
        ASSERT_EQ(First->Start("first", Inbox.Handler()), TInstanceRole::First);
        // The first still holds its lock but takes no more messages, which is the state of a
        // program that is shutting down.
        First->StopListening();
        std::thread Ending;
        // Longer than the time a starting instance is waited for, within the wait for an ending one.
        if (Ends)
            Ending = std::thread([&] {
                std::this_thread::sleep_for(3 * Options.Timeout);
                First.reset();
            });
        TInstanceGuard Second(Folder.Path(), "key", Options);
        // The inbox is passed here too, since this guard becomes the listener when the first ends.
        const TInstanceRole Role = Second.Start("second", Inbox.Handler());
        // Joined before anything is checked, as the thread works on First, which this round of the
        // loop owns.
        if (Ending.joinable()) Ending.join();
        EXPECT_TRUE(Inbox.Messages.empty()) << "handed to an instance that is ending";
        EXPECT_FALSE(Second.HandedOver());
        if (Ends) {
            EXPECT_EQ(Role, TInstanceRole::First) << Second.ErrorText();
            struct stat St {};
            ASSERT_EQ(stat(Second.SocketFileName().c_str(), &St), 0);
            EXPECT_TRUE(S_ISSOCK(St.st_mode)) << "the new first listens";
        } else {
            EXPECT_EQ(Role, TInstanceRole::Second);
            EXPECT_NE(Second.ErrorText().find("is ending"), std::string::npos) << Second.ErrorText();
        }
    }
}

TEST_F(SingleInstanceTest, RuntimeFolderMustBePrivate) {
    ::setenv("XDG_RUNTIME_DIR", Folder.Path().c_str(), 1);
    chmod(Folder.Path().c_str(), 0700);
    EXPECT_EQ(platform::PrivateRuntimeFolder(), Folder.Path());
    chmod(Folder.Path().c_str(), 0755);
    // Others may enter a folder of mode 755, so the answer is empty and no substitute folder is
    // named.
    EXPECT_EQ(platform::PrivateRuntimeFolder(), "");
    ::setenv("XDG_RUNTIME_DIR", "relative", 1);
    // A relative path would depend on the current folder, so two starts could look in different
    // places.
    EXPECT_EQ(platform::PrivateRuntimeFolder(), "");
    ::unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(SingleInstanceTest, ProcessArgumentsAreTheProgramsOwn) {
    std::vector<std::string> Arguments = platform::ProcessArguments();
    ASSERT_FALSE(Arguments.empty());
    // Holds only while the path of the test program contains this name.
    EXPECT_NE(Arguments[0].find("SingleInstanceTest"), std::string::npos);
}

} // namespace
