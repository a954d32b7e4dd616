#pragma once

#include <QImage>
#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>

namespace pixmoth::library {

// Reads a movie file's duration and one small picture from it, away from the caller's thread.
class MediaDetailsLoader {
public:
    static constexpr int thumbnailMaximumSide = 120;
    static constexpr double thumbnailTimeSeconds = 0.5;

    using DurationHandler = std::function<void(std::optional<double> seconds)>;
    // A null image: no picture could be taken.
    using ThumbnailHandler = std::function<void(const QImage& thumbnail)>;

    virtual ~MediaDetailsLoader() = default;

    // Loads the duration, then the thumbnail, of the movie at url. Called on context's thread;
    // both handlers run there, duration first, and not at all once context is gone.
    virtual void load(const QUrl& url, QObject* context, DurationHandler onDuration, ThumbnailHandler onThumbnail) = 0;
};

} // namespace pixmoth::library
