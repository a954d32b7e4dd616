#pragma once

#include "capture/CaptureManager.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <cstdio>

// What the programs that draw views for the screenshot tests share.
namespace pixmoth::test {

// Items by object name through the visual tree, which also holds what repeaters and loaders made.
inline QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// Starts mirroring the capture manager's one synthetic device and waits for its first format;
// false (said on stderr) when it does not list it or does not start in time.
inline bool startSyntheticMirroring(capture::CaptureManager& capture)
{
    if (!QTest::qWaitFor([&] { return capture.selectedDevice() != nullptr; }, 10'000)) {
        std::fprintf(stderr, "no synthetic device\n");
        return false;
    }
    capture.startMirroring(capture.selectedDevice());
    if (!QTest::qWaitFor([&] { return capture.isRunning() && capture.frameSize().width() > 0; }, 20'000)) {
        std::fprintf(stderr, "mirroring did not start: %s\n", qPrintable(capture.statusMessage()));
        return false;
    }
    return true;
}

// Loads a view of this module (qrc:/) with its initial properties and shows it at the screen's
// top left; false, the errors on stderr, when it does not load or show.
inline bool showView(QQuickView& view, const QUrl& source, const QVariantMap& properties)
{
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setInitialProperties(properties);
    view.setSource(source);
    if (view.status() != QQuickView::Ready) {
        for (const QQmlError& error : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return false;
    }
    view.setPosition(0, 0);
    view.show();
    return QTest::qWaitForWindowExposed(&view);
}

} // namespace pixmoth::test
