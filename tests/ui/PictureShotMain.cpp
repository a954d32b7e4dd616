// Shows one live screen of a stamped synthetic phone in a real X window, drawn by the path the
// arguments name, and saves what the X server shows of the window (the picture's own child
// window included) as a PNG, with the geometry the screenshot test checks in a JSON file beside it.
//
//   PixmothPictureShot OUTPUT.png SINK RECORDING COVER   (SINK "ximagesink" or "scene";
//                                                        RECORDING 0 or 1; COVER see PictureShot.qml)

#include "ShotHelpers.h"
#include "app/RenderBackend.h"
#include "capture/CaptureManager.h"
#include "capture/gst/GstCaptureLayer.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <gst/gst.h>

// Refers to the plugin from the program itself, so that a statically linked QML module stays in
// the executable and its types can be found when the view loads its QML.
Q_IMPORT_QML_PLUGIN(PixmothMirrorPlugin)

using pixmoth::test::findItem;

namespace {

// Gives x, y, width and height in device pixels, measured from the scene's top left, the same
// origin as the saved picture. Mapping to the scene takes in the offsets of the item's parents. An
// item at 10.5, 20 of size 100 by 200 becomes 21, 40, 200, 400 at ratio 2. Nothing is rounded
// here.
QJsonArray deviceRect(const QQuickItem* item, qreal ratio)
{
    const QRectF r = item->mapRectToScene(item->boundingRect());
    return { r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio };
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    // Stays ahead of the view: Qt Quick accepts a choice of graphics API only until its first
    // window is made.
    pixmoth::app::chooseRenderBackend();
    gst_init(&argc, &argv);
    // Counted after both libraries have taken their own options out of argv, so only the four
    // arguments and the program's name remain. Wrong usage ends with 2, a failure further on with
    // 1.
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s OUTPUT.png ximagesink|scene 0|1 none|popup|item|faded\n", argv[0]);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    // The word "scene" turns into a null string; other words reach the view unchanged as
    // pictureSink.
    const QString sink
        = QString::fromLocal8Bit(argv[2]) == QLatin1String("scene") ? QString() : QString::fromLocal8Bit(argv[2]);

    // Declared before the view, so it is destroyed after it: the QML holds a plain pointer to it
    // until the view is gone. The screenshot test divides the drawn picture's width by the same
    // 1170 to find the stamp's blocks.
    pixmoth::capture::CaptureManager capture(
        std::make_shared<pixmoth::capture::gst::GstCaptureLayer>(QStringLiteral("Shot Phone=1170x2532@60+stamp")));
    if (!pixmoth::test::startSyntheticMirroring(capture))
        return 1;

    QQuickView view;
    if (!pixmoth::test::showView(view, QUrl(QStringLiteral("qrc:/pictureshot/PictureShot.qml")),
            { { QStringLiteral("capture"), QVariant::fromValue(&capture) },
                { QStringLiteral("recording"), QString::fromLocal8Bit(argv[3]) == QLatin1String("1") },
                { QStringLiteral("pictureSink"), sink },
                { QStringLiteral("cover"), QString::fromLocal8Bit(argv[4]) } }))
        return 1;
    QQuickItem* root = view.rootObject();
    QQuickItem* native = findItem(root, QStringLiteral("nativePicture"));
    QQuickItem* frame = findItem(root, QStringLiteral("videoFrame"));
    QQuickItem* picture = findItem(root, QStringLiteral("liveScreenPicture"));
    QQuickItem* border = findItem(root, QStringLiteral("liveScreenBorder"));
    // Settles the null checks for these items in one place; liveScreen is looked up again further
    // down and used without another check.
    if (!native || !frame || !picture || !border || !findItem(root, QStringLiteral("liveScreen")))
        return 1;
    // Springs, the border's animation and a second of frames.
    QTest::qWait(1500);

    // Reads the screen by window id, because grabbing through the Qt Quick window would return the
    // scene's own rendering without the child window.
    const QImage image = view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    if (image.isNull() || !image.save(output))
        return 1;
    // Lengths go into the JSON multiplied by this ratio, so they can be compared with the
    // picture's pixels directly: a border 3 wide is written as 6 at scale 2.
    const qreal ratio = view.effectiveDevicePixelRatio();
    QJsonObject facts;
    facts[QStringLiteral("ratio")] = ratio;
    facts[QStringLiteral("picture")] = deviceRect(picture, ratio);
    QQuickItem* live = findItem(root, QStringLiteral("liveScreen"));
    facts[QStringLiteral("cornerRadius")]
        = live->property("geometry").value<QObject*>()->property("cornerRadius").toDouble() * ratio;
    facts[QStringLiteral("borderWidth")]
        = border->property("border").value<QObject*>()->property("width").toDouble() * ratio;
    facts[QStringLiteral("nativeActive")] = native->property("active").toBool();
    // Needs a frame that has arrived as well as a visible item; isVisible is also false when a
    // parent is hidden.
    facts[QStringLiteral("sceneFrame")] = frame->property("frameSize").toSize().width() > 0 && frame->isVisible();
    // The key is written only for a visible cover. Without it the test's rectOf reads an empty
    // rectangle.
    if (QQuickItem* cover = findItem(root, QStringLiteral("cover")); cover->isVisible())
        facts[QStringLiteral("cover")] = deviceRect(cover, ratio);
    // Looked up as a QObject, not as an item, so deviceRect cannot map it. Its own x and y are
    // used as scene coordinates, which holds as long as its parent starts at the scene's origin.
    if (auto* popup = root->findChild<QObject*>(QStringLiteral("coverPopup")); popup->property("visible").toBool())
        facts[QStringLiteral("cover")]
            = QJsonArray{ popup->property("x").toDouble() * ratio, popup->property("y").toDouble() * ratio,
                  popup->property("width").toDouble() * ratio, popup->property("height").toDouble() * ratio };
    QFile factsFile(output + QStringLiteral(".json"));
    if (!factsFile.open(QIODevice::WriteOnly))
        return 1;
    factsFile.write(QJsonDocument(facts).toJson());
    return 0;
}
