/*
 * Makes the process run short of file descriptors for a test. The constructor finds the highest
 * open descriptor by listing /proc/self/fd and lowers the soft RLIMIT_NOFILE to just above it. It
 * then opens /dev/null until open() fails with EMFILE and closes `spare` of those descriptors
 * again. The destructor closes what is still held and restores the saved soft limit only if it was
 * lowered.
 */
#include "descriptorsqueeze.h"

#include <QDir>
#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace testsupport {

// Headroom above the highest open descriptor: few enough to take in no time.
static constexpr int kHeadroom = 64;

DescriptorSqueeze::DescriptorSqueeze(int spare) {
    // Starting at 2 keeps the standard descriptors counted even when the listing is empty.
    int highest = 2;
    const QStringList open = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files);
    for (const QString &name : open)
        highest = std::max(highest, name.toInt());
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    m_oldSoft = limit.rlim_cur;
    // For example, with descriptor 9 the highest, the limit becomes 74, so at most 64 more can be
    // opened.
    limit.rlim_cur = static_cast<rlim_t>(highest) + 1 + kHeadroom;
    // The limit is only ever lowered; an existing soft limit below the computed value makes the
    // constructor give up with m_ok false.
    if (limit.rlim_cur > m_oldSoft || ::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    m_lowered = true;
    for (;;) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            // Any other error ends the constructor with m_ok false; the descriptors already taken
            // stay held until release() or the destructor.
            if (errno != EMFILE)
                return;
            break;
        }
        m_taken.append(fd);
    }
    // A `spare` larger than the number taken simply closes all of them.
    for (int i = 0; i < spare && !m_taken.isEmpty(); ++i)
        ::close(m_taken.takeLast());
    m_ok = true;
}

DescriptorSqueeze::~DescriptorSqueeze() {
    release();
    if (m_lowered) {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(m_oldSoft);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void DescriptorSqueeze::release() {
    for (int fd : m_taken)
        ::close(fd);
    m_taken.clear();
}

} // namespace testsupport
