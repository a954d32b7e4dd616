/*
 * Shows a synthetic device's frames in a real QML CapturePreview and checks what is drawn and
 * delivered. Frames go from the running session to the sink of the preview's first child item,
 * where FrameCounter waits for them by size. The tests compare that with the item's content
 * rectangle, with the pixels of the window and with the session's count of delivered frames. The
 * fixture starts the session before the preview is made and, at the end, drops the preview before
 * it stops the session.
 */
#include "GstCaptureTestSupport.h"
#include "RecordingChecks.h"
#include "capture/PreviewAttachment.h"
#include "support/TestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// A statically linked QML module has to be pulled in by name, or the import in SetUp() could not
// find its types.
Q_IMPORT_QML_PLUGIN(PixmothMirrorPlugin)

using namespace pixmoth;
using namespace pixmoth::capture;
using namespace pixmoth::capture::gst;
using namespace pixmoth::test;

namespace {

// A CapturePreview in a QML engine over a running session with one landscape device.
class CapturePreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        layer = std::make_shared<GstCaptureLayer>(QStringLiteral("Wide=400x200@30"));
        session.reset(static_cast<GstCaptureSession*>(layer->makeSession(nullptr)));
        auto input
            = std::get<CaptureDeviceInputPtr>(layer->makeDeviceInput(layer->discoverDevices(MediaType::video).front()));
        session->addInput(input);
        ASSERT_TRUE(runOffMainThread([&] { session->startRunning(); }));

        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import PixmothMirror\nCapturePreview { width: 200; height: 400 }",
            QUrl(QStringLiteral("qrc:/tests/Preview.qml")));
        // The session is an initial property, so it is set before the component is completed. The
        // cast gives null when creation failed, and the check below then prints the QML errors.
        preview.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            { { QStringLiteral("session"), QVariant::fromValue(session.get()) } })));
        ASSERT_TRUE(preview) << component.errorString().toStdString();
        // The picture is laid out once it is in a window.
        window.resize(800, 800);
        window.setColor(Qt::magenta);
        // This sets the visual parent only; the unique_ptr still owns the item.
        preview->setParentItem(window.contentItem());
        window.show();
        // value(0) gives null for an empty list, where an index would be out of range.
        output = preview->childItems().value(0);
        ASSERT_TRUE(output);
        frameSink = output->property("frameSink").value<PreviewSink*>();
        ASSERT_TRUE(frameSink);
    }

    void TearDown() override
    {
        preview.reset();
        // TearDown() also runs when an ASSERT in SetUp() failed, so there may be no session yet.
        if (session) {
            EXPECT_TRUE(runOffMainThread([&] { session->stopRunning(); }));
        }
    }

    // Read afresh on each call, so that waitUntil() sees the layout change.
    QRectF contentRect() const { return output->property("contentRect").toRectF(); }

    // Members go in reverse order: the preview before its window and engine, and the session
    // before the layer that made it.
    std::shared_ptr<GstCaptureLayer> layer;
    std::unique_ptr<GstCaptureSession> session;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> preview;
    // This and frameSink belong to the preview and are not valid after it is reset.
    QQuickItem* output = nullptr;
    PreviewSink* frameSink = nullptr;
};

TEST_F(CapturePreviewTest, ShowsTheSessionsFramesAspectFitInItsBounds)
{
    // Frames come scaled to the size the picture is drawn at, never above the source's.
    FrameCounter frames(*frameSink);
    // The source is 400×200 and the bounds 200×400, so the scale is min(200/400, 400/200) = 0.5.
    // That gives 200×100, centred at y = (400 - 100) / 2 = 150.
    EXPECT_TRUE(frames.waitForFrames(QSize(200, 100), 5));
    EXPECT_EQ(session->preview().frameSize(), QSize(200, 100));

    // The whole picture, centred, with bands above and below.
    EXPECT_TRUE(waitUntil([&] { return contentRect() == QRectF(0, 150, 200, 100); }))
        << contentRect().x() << "," << contentRect().y() << " " << contentRect().width() << "x"
        << contentRect().height();
    // Drawn there, and only there.
    const QImage shot = window.grabWindow();
    ASSERT_FALSE(shot.isNull());
    // The picture covers y from 150 to 250. Two points lie inside, one of them close to the top
    // left corner, and two lie 10 pixels outside, where the window's magenta must show.
    EXPECT_NE(shot.pixelColor(100, 200), QColor(Qt::magenta));
    EXPECT_NE(shot.pixelColor(2, 152), QColor(Qt::magenta));
    EXPECT_EQ(shot.pixelColor(100, 140), QColor(Qt::magenta));
    EXPECT_EQ(shot.pixelColor(100, 260), QColor(Qt::magenta));
    // It follows its bounds.
    preview->setSize(QSizeF(600, 200));
    // Now the height limits: min(600/400, 200/200) = 1 gives 400×200 at x = (600 - 400) / 2 = 100.
    EXPECT_TRUE(waitUntil([&] { return contentRect() == QRectF(100, 0, 400, 200); }));
    EXPECT_TRUE(frames.waitForFrames(QSize(400, 200)));
    preview->setSize(QSizeF(100, 100));
    EXPECT_TRUE(frames.waitForFrames(QSize(100, 50)));
}

TEST_F(CapturePreviewTest, DeliversNothingWhileItsWindowIsHiddenWhileRecordingGoesOn)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The movie output; in this test the name hides the fixture's item.
    auto output = layer->makeMovieFileOutput();
    ASSERT_TRUE(session->canAddOutput(output));
    session->addOutput(output);
    FrameCounter frames(*frameSink);
    ASSERT_TRUE(frames.waitForFrames(QSize(200, 100)));

    const QString file = folder.filePath(QStringLiteral("hidden.mp4"));
    auto spy = startRecordingWithSpy(*output, QUrl::fromLocalFile(file));
    window.hide();
    // Frames already under way may still arrive just after hiding, so the count is taken once that
    // has settled.
    QTest::qWait(200);
    const auto whileHidden = session->preview().framesDelivered();
    QTest::qWait(1000);
    EXPECT_EQ(session->preview().framesDelivered(), whileHidden);

    window.show();
    EXPECT_TRUE(frames.waitForFrames(QSize(200, 100)));
    output->stopRecording();
    // The end of a recording is reported by a callback, so the file is read only after it came.
    ASSERT_TRUE(spy->waitForCall());
    ASSERT_FALSE(spy->calls().front().error.has_value())
        << spy->calls().front().error->localizedDescription.toStdString();
    session->removeOutput(output);
    // The file has the hidden second at the device's 30 fps.
    const MovieFacts movie = probeMovie(file);
    // The file has the source's full size, not the 200×100 the preview was scaled to.
    EXPECT_EQ(movie.width, 400);
    EXPECT_EQ(movie.height, 200);
    // The window was hidden for about 1.2 seconds, some 36 frames at 30 fps, so 30 leaves room for
    // a slow start.
    EXPECT_GE(movie.frames, 30);
}

TEST_F(CapturePreviewTest, KeepsItsFirstSessionAndLetsGoOfItWhenDestroyed)
{
    auto* attachment = preview->findChild<PreviewAttachment*>();
    ASSERT_TRUE(attachment);
    GstCaptureSession other([](const CaptureInputPortPtr&) {});
    preview->setProperty("session", QVariant::fromValue(static_cast<CaptureSession*>(&other)));
    EXPECT_EQ(attachment->session(), session.get());

    FrameCounter frames(*frameSink);
    ASSERT_TRUE(frames.waitForFrames(QSize(200, 100)));
    // The session keeps running while the view goes away; once gone, it is handed no frame.
    preview.reset();
    // Counted at once, with no time to settle, so destroying the preview must have detached it by
    // now. At 30 fps, 150 ms would otherwise bring about four more frames.
    const auto afterDrop = session->preview().framesDelivered();
    QTest::qWait(150);
    // Without this, a session that had stopped would also keep the count still.
    EXPECT_TRUE(session->isRunning());
    EXPECT_EQ(session->preview().framesDelivered(), afterDrop);
}

} // namespace
