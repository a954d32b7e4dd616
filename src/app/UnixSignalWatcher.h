#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace pixmoth::app {

// Turns SIGTERM and SIGINT into a Qt signal on the main thread, so that quitting by signal
// takes the same orderly path as quitting from the menu.
class UnixSignalWatcher : public QObject {
    Q_OBJECT

public:
    explicit UnixSignalWatcher(QObject* parent = nullptr);
    ~UnixSignalWatcher() override;

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace pixmoth::app
