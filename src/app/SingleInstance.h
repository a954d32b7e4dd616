#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace pixmoth::app {

// Keeps one running instance per user session: a second launch asks the first to raise its
// window and then exits.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(QString key, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another instance answered and has been asked to show its window.
    bool notifyRunningInstance();
    // Becomes the instance that later launches talk to. False if the name cannot be taken.
    bool listen();

    static QString defaultKey();

Q_SIGNALS:
    void activationRequested();

private:
    QString m_key;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace pixmoth::app
