#pragma once

#include "capture/android/AndroidScreenStream.h"
#include "capture/gst/GstCaptureSource.h"

#include <memory>

namespace pixmoth::capture::android {

// The phone's elements in the session: appsrc (the stream) → tee → queue → H.264 decoder →
// raw video on "src". The tee also hands out the stream as it came, for recordings.
class AndroidCaptureSource final : public gst::GstCaptureSource {
public:
    // Null with `error` set when an element is missing.
    static std::unique_ptr<AndroidCaptureSource> make(const AndroidPhone& phone, QString& error);

    void didStartRunning() override;
    void willStopRunning() override;
    std::shared_ptr<gst::EncodedVideo> encodedVideo() const override;

private:
    AndroidCaptureSource(
        GstElement* bin, std::shared_ptr<AndroidScreenStream> stream, GstElement* tee, bool storeAsSent);

    std::shared_ptr<AndroidScreenStream> m_stream;
    std::shared_ptr<gst::EncodedVideo> m_encoded;
    bool m_storeAsSent;
};

} // namespace pixmoth::capture::android
