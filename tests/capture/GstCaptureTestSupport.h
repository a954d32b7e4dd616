#pragma once

#include "capture/CaptureLayer.h"
#include "capture/gst/GstCaptureLayer.h"
#include "capture/gst/GstCaptureSession.h"

#include "capture/PreviewSink.h"

#include <QImage>
#include <QSize>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace pixmoth::test {

// Runs blocking work on a thread of its own (as the capture-job worker does) while the main
// thread keeps handling events; true when it finished in time.
bool runOffMainThread(const std::function<void()>& work);

// Counts the frames a preview sink receives and remembers the size of the latest one.
class FrameCounter {
public:
    explicit FrameCounter(capture::PreviewSink& sink);
    int frames() const { return m_frames.load(); }
    QSize lastSize() const;
    QImage::Format lastFormat() const;
    // Waits until `count` more frames of `size` have arrived.
    bool waitForFrames(QSize size, int count = 3);

private:
    std::atomic<int> m_frames{ 0 };
    mutable std::mutex m_mutex;
    QSize m_lastSize;
    QImage::Format m_lastFormat = QImage::Format_Invalid;
    int m_framesOfLastSize = 0;
};

// Writes a synthetic devices file whole (as an editor that saves in place does).
void writeDevicesFile(const QString& path, const QString& text);
// Replaces it through a rename (as editors with atomic saves do).
void replaceDevicesFile(const QString& path, const QString& text);

// The real layer and its session, the preview counted; stopped to null when the test ends.
class LiveSessionTest : public ::testing::Test {
protected:
    void TearDown() override;

    // The layer over these PIXMOTH_DEMO_DEVICES, and its session with the preview attached.
    void makeLayer(const QString& demoDevices);
    // The device the layer lists under this name; null when it lists none.
    capture::CaptureDevicePtr device(const QString& name) const;
    // Mirrors the device into a movie-file output at the standard fragment interval, and waits
    // until the preview shows frames of `size`.
    void runWithOutput(const capture::CaptureDevicePtr& device, QSize size);

    capture::PreviewSink sink;
    FrameCounter counter{ sink };
    std::shared_ptr<capture::gst::GstCaptureLayer> layer;
    std::unique_ptr<capture::gst::GstCaptureSession> session;
    capture::MovieFileOutputPtr output;
};

} // namespace pixmoth::test
