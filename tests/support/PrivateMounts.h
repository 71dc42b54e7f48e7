#pragma once

// A child in a mount namespace of its own, where it mounts what a test needs (a small or a
// read-only tmpfs) without touching the machine's mounts. Root gets one plainly; an ordinary user
// only together with a user namespace of its own, in which the child runs as root of that
// namespace: file modes of the user's own files then stop it no more than they stop root, so a
// refusal by modes is not tried there.

#include <string>
#include <unistd.h>
#include <vector>

#include "platform/os/ProcessSpawn.h"

namespace test {

// The exit code of the command, -1 when it did not start or end by itself.
inline int RunToEnd(const std::vector<std::string>& Command, const std::string& Folder = "/") {
    platform::ChildProcess Child;
    if (Child.Start(Command, Folder) != 0) return -1;
    const platform::ProcessExit Exit = Child.Wait();
    return Exit.Signaled ? -1 : Exit.ExitCode;
}

inline std::vector<std::string> PrivateMounts() {
    if (::geteuid() == 0) return {"unshare", "-m", "--propagation", "private"};
    return {"unshare", "-r", "-m", "--propagation", "private"};
}

// Empty when a child can mount a tmpfs over Folder (a folder of the test's own) in such a
// namespace; otherwise why not, for the skip.
inline std::string PrivateMountsProblem(const std::string& Folder) {
    std::vector<std::string> Probe = PrivateMounts();
    for (const std::string& A :
         {std::string("sh"), std::string("-c"), std::string("mount -t tmpfs none \"$0\""), Folder})
        Probe.push_back(A);
    if (RunToEnd(Probe) == 0) return {};
    if (::geteuid() == 0) return "no mount namespace of its own here: unshare -m and a tmpfs mount in it fail";
    return "no mount namespace of its own for an ordinary user here: that takes a user namespace (unshare -rm), "
           "which this system does not allow (see kernel.unprivileged_userns_clone, user.max_user_namespaces)";
}

} // namespace test
