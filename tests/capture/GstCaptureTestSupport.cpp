/*
 * Lets tests wait on a live session without blocking the main thread. Blocking calls go to
 * runOffMainThread(), frames are counted on whatever thread presents them, and both are awaited by
 * polling with waitUntil(). The fixture ties this together: makeLayer() comes first because
 * device() and runWithOutput() use the layer it creates, and TearDown() takes everything apart in
 * reverse.
 */
#include "GstCaptureTestSupport.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QSaveFile>
#include <future>

namespace pixmoth::test {

bool runOffMainThread(const std::function<void()>& work)
{
    auto done = std::async(std::launch::async, work);
    const bool finished = waitUntil(
        [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, std::chrono::seconds(20));
    // get() rethrows an exception thrown by the work. After a timeout it is skipped, but the
    // future's destructor still waits for the thread, so references captured by the work stay
    // valid until it ends.
    if (finished)
        done.get();
    return finished;
}

FrameCounter::FrameCounter(capture::PreviewSink& sink)
{
    // A direct connection runs this in the thread that presents the frame, hence the mutex.
    QObject::connect(
        &sink, &capture::PreviewSink::framePresented, &sink,
        [this](const capture::PreviewFrame& frame) {
            std::lock_guard lock(m_mutex);
            if (frame.size() != m_lastSize) {
                m_lastSize = frame.size();
                m_framesOfLastSize = 0;
            }
            m_lastFormat = frame.image().format();
            ++m_framesOfLastSize;
            ++m_frames;
        },
        Qt::DirectConnection);
}

QSize FrameCounter::lastSize() const
{
    std::lock_guard lock(m_mutex);
    return m_lastSize;
}

QImage::Format FrameCounter::lastFormat() const
{
    std::lock_guard lock(m_mutex);
    return m_lastFormat;
}

bool FrameCounter::waitForFrames(QSize size, int count)
{
    int start = 0;
    {
        std::lock_guard lock(m_mutex);
        // Frames already seen do not count: with 10 of this size so far and `count` 3, the wait
        // ends at 13. For another size it starts from zero, as the counter resets on a size
        // change.
        start = m_lastSize == size ? m_framesOfLastSize : 0;
    }
    return waitUntil([&] {
        std::lock_guard lock(m_mutex);
        return m_lastSize == size && m_framesOfLastSize >= start + count;
    });
}

void writeDevicesFile(const QString& path, const QString& text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
}

void replaceDevicesFile(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.toUtf8());
        file.commit();
    }
}

void LiveSessionTest::TearDown()
{
    // The preview is detached before the stop, and the session goes before the layer that made it.
    if (session) {
        session->detachPreview(&sink);
        EXPECT_TRUE(runOffMainThread([&] { session->stopRunning(); }));
    }
    session.reset();
    layer.reset();
}

void LiveSessionTest::makeLayer(const QString& demoDevices)
{
    layer = std::make_shared<capture::gst::GstCaptureLayer>(demoDevices);
    // makeSession() returns a raw pointer, which the fixture owns from here on.
    session.reset(static_cast<capture::gst::GstCaptureSession*>(layer->makeSession(nullptr)));
    ASSERT_TRUE(session->isUsable());
    session->attachPreview(&sink);
}

capture::CaptureDevicePtr LiveSessionTest::device(const QString& name) const
{
    for (const auto& candidate : layer->discoverDevices(capture::MediaType::video))
        if (candidate->localizedName() == name)
            return candidate;
    return nullptr;
}

void LiveSessionTest::runWithOutput(const capture::CaptureDevicePtr& device, QSize size)
{
    ASSERT_TRUE(device);
    auto input = layer->makeDeviceInput(device);
    ASSERT_TRUE(std::holds_alternative<capture::CaptureDeviceInputPtr>(input));
    output = layer->makeMovieFileOutput();
    output->setMovieFragmentInterval(capture::standardMovieFragmentInterval);
    session->addInput(std::get<capture::CaptureDeviceInputPtr>(input));
    ASSERT_TRUE(session->canAddOutput(output));
    session->addOutput(output);
    ASSERT_TRUE(runOffMainThread([&] { session->startRunning(); }));
    ASSERT_TRUE(counter.waitForFrames(size));
}

} // namespace pixmoth::test
