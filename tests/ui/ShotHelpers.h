#pragma once

#include "capture/CaptureManager.h"

#include <QQuickItem>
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

} // namespace pixmoth::test
