#pragma once

#include "capture/CaptureLayer.h"
#include "capture/gst/GstCaptureSource.h"
#include "capture/gst/GstDeviceFacts.h"

#include <memory>
#include <mutex>
#include <optional>

namespace pixmoth::capture::gst {

// A capture device the GStreamer session can open.
class GstCaptureDevice : public CaptureDevice {
public:
    GstCaptureDevice(QString uniqueID, QString localizedName, QString modelID);

    QString uniqueID() const override { return m_uniqueID; }
    QString localizedName() const override { return m_localizedName; }
    QString modelID() const override { return m_modelID; }
    ActiveFormat activeFormat() const override;
    MediaTime activeVideoMinFrameDuration() const override;

    // The elements that feed a session from this device (main thread); null with `error` set
    // when the device cannot be opened.
    virtual std::unique_ptr<GstCaptureSource> createSource(QString& error) = 0;
    // The elements that give the device's sound (raw audio on a "src" pad), made right after
    // createSource for the same input; null when it has none, with `error` set when it cannot
    // be opened.
    virtual std::unique_ptr<GstCaptureSource> createSoundSource(QString& error)
    {
        Q_UNUSED(error);
        return nullptr;
    }
    // The V4L2 node it reads ("/dev/video2"), or empty.
    virtual QString deviceNode() const { return {}; }

    // The caps the device settled on while feeding a session; any thread.
    void didNegotiate(const NegotiatedFormat& format);

protected:
    // What the device offers before it has negotiated anything.
    virtual ActiveFormat offeredFormat() const = 0;

private:
    const QString m_uniqueID;
    const QString m_localizedName;
    const QString m_modelID;
    mutable std::mutex m_mutex;
    std::optional<NegotiatedFormat> m_negotiated;
};

using GstCaptureDevicePtr = std::shared_ptr<GstCaptureDevice>;

} // namespace pixmoth::capture::gst
