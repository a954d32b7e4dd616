#pragma once

#include "support/ManualClock.h"
#include "ui/DesktopBackend.h"

#include <QByteArray>
#include <QQuickItem>
#include <QQuickView>
#include <QUrl>
#include <QVariantMap>
#include <memory>
#include <vector>

namespace pixmoth::test {

// Records what the views ask of the desktop; there is no file manager in CI.
class RecordingDesktop final : public ui::DesktopBackend {
public:
    struct Call {
        QString operation;
        QUrl url;
        bool operator==(const Call&) const = default;
    };

    void open(const QUrl& url) override { calls.push_back({ QStringLiteral("open"), url }); }
    void reveal(const QUrl& fileURL) override { calls.push_back({ QStringLiteral("reveal"), fileURL }); }
    bool moveToTrash(const QUrl& fileURL) override
    {
        calls.push_back({ QStringLiteral("moveToTrash"), fileURL });
        return true;
    }

    std::vector<Call> calls;
};

// A window showing one piece of QML from the PixmothMirror module, with a fixed clock and
// language and the desktop recorded.
class ViewHarness {
public:
    ViewHarness();

    // Creates the QML as the window's content; returns null (and fails the test) on errors.
    QQuickItem* load(const QByteArray& qml, const QVariantMap& initialProperties = {});

    QQuickItem* find(const char* objectName) const;
    QObject* findObject(const char* objectName) const;
    // The centre of an item in window coordinates.
    QPoint centreOf(const QQuickItem* item) const;

    void hover(QPoint position);
    void click(QPoint position, Qt::MouseButton button = Qt::LeftButton);

    QQuickView view;
    QQuickItem* root = nullptr;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
};

} // namespace pixmoth::test
