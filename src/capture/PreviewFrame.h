#pragma once

#include <QImage>
#include <QSize>
#include <utility>

namespace pixmoth::capture {

// One live picture for a preview: an image over the capture pipeline's own buffer, which stays
// mapped (and out of its pool) for as long as any copy of the frame or of its image lives.
// Copies share the pixels; nothing here copies them. The image is read-only: writing to it
// detaches it from the buffer. Any thread.
class PreviewFrame {
public:
    PreviewFrame() = default;
    explicit PreviewFrame(QImage image)
        : m_image(std::move(image))
    {
    }

    bool isNull() const { return m_image.isNull(); }
    QSize size() const { return m_image.size(); }
    const QImage& image() const { return m_image; }

private:
    QImage m_image;
};

} // namespace pixmoth::capture
