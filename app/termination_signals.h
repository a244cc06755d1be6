#pragma once
// Turns SIGTERM (logout, shutdown, kill), SIGHUP (the terminal or the session went away) and
// SIGINT (Ctrl-C) into a Qt signal on the GUI thread, so the window can save its session and
// close in order instead of dying with unsaved results.
//
// The handler only writes the signal's number into a pipe (all a signal handler may safely
// do); a socket notifier reads it on the GUI thread. One object at a time; the handlers that
// were in place come back when it is destroyed.

#include <array>

#include <QObject>
#include <csignal>

class QSocketNotifier;

namespace zarvel {

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    static constexpr std::array<int, 3> kSignals{SIGTERM, SIGHUP, SIGINT};

    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe could not be made (the signals then keep their default action).
    [[nodiscard]] bool IsActive() const noexcept { return m_notifier != nullptr; }

signals:
    void Received(int signalNumber);

private:
    void OnReadable();

    int m_readFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::array<struct sigaction, kSignals.size()> m_previous{};
};

}  // namespace zarvel
