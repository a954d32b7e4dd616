#pragma once

#include "ui/DesktopBackend.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace pixmoth::ui {

// The one place views open and reveal files; tests swap in their own backend.
class DesktopServices : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Desktop)
    QML_SINGLETON

public:
    explicit DesktopServices(QObject* parent = nullptr);

    void setBackend(std::shared_ptr<DesktopBackend> backend) { m_backend = std::move(backend); }

    Q_INVOKABLE void open(const QUrl& url);
    Q_INVOKABLE void reveal(const QUrl& fileURL);

private:
    std::shared_ptr<DesktopBackend> m_backend;
};

} // namespace pixmoth::ui
