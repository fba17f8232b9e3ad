#pragma once
// A network of the test process's own: a Linux network namespace holding only a loopback, entered
// before main, and inherited by every program the test starts. What the test and its programs
// bind on 127.0.0.1, the editor bridge's fixed port 7338 included, is then theirs alone: a Vantle
// running on the same desktop or another test never holds it. Sockets on paths (the X server,
// D-Bus, PulseAudio, the single-instance socket) reach the same places as before.
//
// Including this header is enough (the program rig does). As root the namespace is entered
// directly; otherwise inside a user namespace of its own with the user's own ids, as
// `unshare --net --map-user=$(id -u)` would. Where the kernel allows neither, the tests share the
// machine's network and say so once.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

enum class Network { own, shared };

namespace privatenetwork {

inline bool writeFile(const char *path, const std::string &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return written;
}

// A new network namespace starts with its loopback down.
inline bool loopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = short(request.ifr_flags | IFF_UP);
        up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return up;
}

inline bool enterAsUser()
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return false;
    return writeFile("/proc/self/setgroups", "deny")
        && writeFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1")
        && writeFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

inline Network enter()
{
    // A user namespace can only be made while the process has one thread: before main.
    const bool entered = ::unshare(CLONE_NEWNET) == 0 || enterAsUser();
    if (entered && loopbackUp())
        return Network::own;
    if (entered) {
        std::fprintf(stderr, "test: the loopback of the test's own network does not come up (%s)\n",
            std::strerror(errno));
        std::_Exit(1);
    }
    std::fprintf(stderr,
        "test: no network namespace of its own (%s): this test shares 127.0.0.1 and port 7338 with the "
        "machine\n",
        std::strerror(errno));
    return Network::shared;
}

} // namespace privatenetwork

// Which network this process runs in.
inline const Network privateNetwork = privatenetwork::enter();

} // namespace testsupport
