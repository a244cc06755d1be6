/*
 * Carries termination signals from a signal handler to the Qt event loop through a pipe. The
 * handler writes one byte, the notifier wakes OnReadable, and that emits Received for each byte.
 */
#include "app/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <QSocketNotifier>

namespace zarvel {

namespace {

// The pipe's writing end, for the handler. -1 while no object is active.
std::atomic<int> g_signalWriteFd{-1};

extern "C" void OnTerminationSignal(int signalNumber)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const int fd = g_signalWriteFd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        (void)::write(fd, &byte, 1);  // a full pipe already holds a wake-up
    }
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    std::array<int, 2> fds{-1, -1};
    // Non-blocking ends keep the handler from hanging on a full pipe and let OnReadable's loop
    // finish. On failure no handler is installed.
    if (::pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_readFd = fds[0];
    g_signalWriteFd.store(fds[1]);
    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::OnReadable);

    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Handlers go in last, when the pipe and notifier are ready for a signal.
    for (size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &m_previous[i]);
}

TerminationSignals::~TerminationSignals()
{
    if (m_readFd < 0)
        return;
    // The previous handlers return first, so later signals no longer head for the closing pipe.
    for (size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &m_previous[i], nullptr);
    const int writeFd = g_signalWriteFd.exchange(-1);
    ::close(writeFd);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_readFd);
}

void TerminationSignals::OnReadable()
{
    std::array<unsigned char, 16> bytes{};
    for (;;) {
        const ssize_t count = ::read(m_readFd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        // A negative count here usually means the pipe is drained.
        if (count <= 0)
            return;
        for (ssize_t i = 0; i < count; ++i)
            emit Received(bytes[static_cast<size_t>(i)]);
    }
}

}  // namespace zarvel
