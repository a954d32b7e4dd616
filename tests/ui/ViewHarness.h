#pragma once

#include "support/ManualClock.h"
#include "ui/DesktopBackend.h"
#include "support/ManualJobScheduler.h"

#include <QByteArray>
#include <QQuickItem>
#include <QQuickView>
#include <QUrl>
#include <QVariantMap>
#include <memory>
#include <ostream>
#include <vector>

namespace pixmoth::test {

// Records what the views ask of the desktop; there is no file manager in CI.
class RecordingDesktop final : public ui::DesktopBackend {
public:
    struct Call {
        QString operation;
        QUrl url;
        bool operator==(const Call&) const = default;
        friend void PrintTo(const Call& call, std::ostream* out)
        {
            *out << call.operation.toStdString() << " " << call.url.toString().toStdString();
        }
    };

    void open(const QUrl& url) override { calls.push_back({ QStringLiteral("open"), url }); }
    void reveal(const QUrl& fileURL) override { calls.push_back({ QStringLiteral("reveal"), fileURL }); }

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
    // Sets the clock, as a changed system clock would, and starts the views' minute timer over.
    void setNow(const QDateTime& now);
    // Moves the clock and the timers on together, in steps of at most a second.
    void passTime(std::chrono::milliseconds span);

    QQuickView view;
    QQuickItem* root = nullptr;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // The timer that ages relative dates.
    std::shared_ptr<ManualJobScheduler> scheduler = std::make_shared<ManualJobScheduler>();
    std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
};

} // namespace pixmoth::test
