// Renders the gallery of views in a real window and saves it as a PNG, with the scene
// positions of chosen points in a JSON file beside it, for the screenshot test.

#include "ShotHelpers.h"
#include "app/RenderBackend.h"
#include "capture/CaptureManager.h"
#include "capture/gst/GstCaptureLayer.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <gst/gst.h>

// A statically linked QML module has to be imported by name, or the engine cannot find its types.
Q_IMPORT_QML_PLUGIN(PixmothMirrorPlugin)

using pixmoth::test::findItem;

namespace {

QJsonArray point(const QQuickItem* item, QPointF local)
{
    const QPointF scene = item->mapToScene(local);
    return { scene.x(), scene.y() };
}

// Red runs from 40 to 129 across the 90 columns and green from 80 to 139 down the 120 rows, with
// blue fixed, so the picture is a gradient and not one flat colour.
QImage thumbnailPicture()
{
    QImage image(90, 120, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(40 + x, 80 + y / 2, 160));
    }
    return image;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    // The renderer the app draws with.
    pixmoth::app::chooseRenderBackend();
    gst_init(&argc, &argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);

    QTemporaryDir scratch;
    const QString thumbnailPath = scratch.filePath(QStringLiteral("thumbnail.png"));
    thumbnailPicture().save(thumbnailPath);

    // A synthetic phone, mirrored by the real capture layer.
    pixmoth::capture::CaptureManager capture(
        std::make_shared<pixmoth::capture::gst::GstCaptureLayer>(QStringLiteral("Gallery Phone=1170x2532@30")));
    if (!pixmoth::test::startSyntheticMirroring(capture))
        return 1;

    QQuickView view;
    if (!pixmoth::test::showView(view, QUrl(QStringLiteral("qrc:/gallery/Gallery.qml")),
            { { QStringLiteral("thumbnail"), QUrl::fromLocalFile(thumbnailPath) },
                { QStringLiteral("capture"), QVariant::fromValue(&capture) } }))
        return 1;
    QQuickItem* root = view.rootObject();
    const auto find = [root](const char* name) { return findItem(root, QString::fromLatin1(name)); };

    // Hover the first row so that its background and magnifier show.
    QQuickItem* row = find("hoveredRow");
    const QPoint rowCentre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
    QTest::mouseMove(&view, rowCentre + QPoint(1, 1));
    QTest::mouseMove(&view, rowCentre);
    QQuickItem* thumbnail = findItem(row, QStringLiteral("thumbnailImage"));
    if (!QTest::qWaitFor(
            [&] { return row->property("hover").toBool() && thumbnail->property("status").toInt() == 1; }, 10'000)) {
        std::fprintf(stderr, "the row is not hovered or its thumbnail not loaded\n");
        return 1;
    }
    // Let springs, borders and the live picture settle.
    QTest::qWait(1500);
    // The real pointer may have entered the window meanwhile and taken the hover elsewhere:
    // put it on the row as well and hover again right before the picture.
    QCursor::setPos(view.screen(), view.mapToGlobal(rowCentre));
    const auto hoverAgain = [&] {
        QTest::mouseMove(&view, rowCentre + QPoint(2, 2));
        QTest::mouseMove(&view, rowCentre);
        return QTest::qWaitFor([&] { return row->property("hover").toBool(); }, 100);
    };
    if (!QTest::qWaitFor(hoverAgain, 5'000)) {
        std::fprintf(stderr, "the row lost its hover\n");
        return 1;
    }
    QTest::qWait(50);

    const QImage shot = view.grabWindow();
    if (shot.isNull() || !shot.save(output))
        return 1;

    QJsonObject probes;
    probes[QStringLiteral("windowBackground")] = QJsonArray{ 1090, 870 };
    QQuickItem* idleCapsule = find("capsule0");
    probes[QStringLiteral("capsuleFill")] = point(idleCapsule, { idleCapsule->width() - 8, idleCapsule->height() / 2 });
    QQuickItem* idleCore = findItem(idleCapsule, QStringLiteral("recordButtonCore"));
    probes[QStringLiteral("recordDot")] = point(idleCore, { idleCore->width() / 2, idleCore->height() / 2 });
    QQuickItem* toast = find("studioToast");
    probes[QStringLiteral("toastFill")] = point(toast, { toast->width() - 6, toast->height() / 2 });
    QQuickItem* mark = find("largeMark");
    probes[QStringLiteral("markWing")] = point(mark, { mark->width() * 6 / 36, mark->height() * 8 / 34 });
    probes[QStringLiteral("markNotch")] = point(mark, { mark->width() / 2, mark->height() * 22.5 / 34 });
    probes[QStringLiteral("rowHover")] = point(row, { row->width() - 40, 3 });
    if (QQuickItem* live = find("liveScreen")) {
        QQuickItem* border = findItem(live, QStringLiteral("liveScreenBorder"));
        probes[QStringLiteral("liveBorder")] = point(border, { 1, border->height() / 2 });
    }
    if (QQuickItem* idle = find("idleLiveScreen")) {
        // What the X server shows of the idle live screen, not a fresh rendering: faults of the
        // picture's partial repaints only show there. The window moves so that the live screen
        // lies at the screen's top left, then draws a second of frames.
        const QPoint origin = idle->mapToScene(QPointF()).toPoint();
        view.setPosition(-origin);
        QTest::qWait(1000);
        const QImage live = view.screen()->grabWindow(0, 0, 0, int(idle->width()), int(idle->height())).toImage();
        if (live.isNull() || !live.save(output + QStringLiteral(".live.png")))
            return 1;
        // The top and bottom rows of the picture, where the border lies over its edges: the
        // first and the last quarter of a pixel, and the next quarter inwards; in the live
        // screen's coordinates.
        QQuickItem* picture = findItem(idle, QStringLiteral("liveScreenPicture"));
        const auto local = [&](QPointF at) {
            const QPointF p = picture->mapToItem(idle, at);
            return QJsonArray{ p.x(), p.y() };
        };
        const qreal middle = picture->width() / 2;
        probes[QStringLiteral("liveWidth")] = idle->width();
        probes[QStringLiteral("pictureTopEdge")] = local({ middle, 0.25 });
        probes[QStringLiteral("pictureTopEdgeInner")] = local({ middle, 0.75 });
        probes[QStringLiteral("pictureBottomEdge")] = local({ middle, picture->height() - 0.25 });
        probes[QStringLiteral("pictureBottomEdgeInner")] = local({ middle, picture->height() - 0.75 });
    }
    if (QQuickItem* tile = find("deviceTile"))
        probes[QStringLiteral("deviceTile")] = point(tile, { 6, tile->height() / 2 });

    QFile probeFile(output + QStringLiteral(".json"));
    if (!probeFile.open(QIODevice::WriteOnly))
        return 1;
    probeFile.write(QJsonDocument(probes).toJson());
    return 0;
}
