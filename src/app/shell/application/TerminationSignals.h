#pragma once

#include <QObject>

class QSocketNotifier;

namespace ostrel {

// Turns SIGTERM, SIGINT and SIGHUP (the end of a session, kill, Ctrl+C in a
// terminal) into an orderly quit of the event loop, so the application closes
// its store and its sockets as it does when the user quits. The signal handler
// only writes one byte to a socket; everything else runs on the main thread.
// One instance at a time; the previous handlers come back when it is destroyed.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // False when the socket or a handler could not be set up (the signals then
    // end the process as before).
    bool isInstalled() const { return m_installed; }

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
    bool m_installed = false;
};

} // namespace ostrel
