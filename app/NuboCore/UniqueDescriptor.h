#pragma once
// Owns one file descriptor and closes it when it goes, for the places that talk to the kernel
// below Qt (sockets, netlink, lock files).

#include <unistd.h>

namespace nubo {

class UniqueDescriptor
{
public:
    explicit UniqueDescriptor(int fd = -1)
        : m_fd(fd)
    { }
    ~UniqueDescriptor() { reset(); }
    UniqueDescriptor(const UniqueDescriptor &) = delete;
    UniqueDescriptor &operator=(const UniqueDescriptor &) = delete;

    // Closes the one held, if any, and holds `fd` instead.
    void reset(int fd = -1)
    {
        if (m_fd >= 0 && m_fd != fd)
            ::close(m_fd);
        m_fd = fd;
    }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

} // namespace nubo
