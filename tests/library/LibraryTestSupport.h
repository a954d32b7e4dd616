#pragma once

#include "library/GstMediaDetailsLoader.h"
#include "library/Recording.h"

#include <QDateTime>
#include <QSize>
#include <QString>
#include <memory>
#include <ostream>

// Readable values in test failures.
inline void PrintTo(const QDateTime& date, std::ostream* out)
{
    *out << date.toString(Qt::ISODateWithMs).toStdString();
}

namespace pixmoth::library {
inline void PrintTo(const Recording& recording, std::ostream* out)
{
    *out << recording.url.toString().toStdString() << " " << recording.date.toString(Qt::ISODateWithMs).toStdString()
         << " " << recording.size;
}
} // namespace pixmoth::library

namespace pixmoth::test {

// A movie written by a real encoding pipeline; a rotation is written by remuxing with ffmpeg,
// since mp4mux of GStreamer 1.22 writes no display matrix.
struct MovieRecipe {
    explicit MovieRecipe(QSize size = QSize(160, 90), int frames = 30, int rotation = 0)
        : size(size)
        , frames(frames)
        , rotation(rotation)
    {
    }
    // Sound only, no picture.
    static MovieRecipe soundOnly(int buffers)
    {
        MovieRecipe recipe(QSize(), buffers);
        recipe.audioOnly = true;
        return recipe;
    }

    QSize size;
    int frames; // at 30 frames per second
    int rotation; // degrees of the track's display matrix
    bool audioOnly = false;
    bool withSound = false; // a sound track beside the picture
};

// Runs a gst-launch description whose filesink is named "sink" into location until its end;
// false (with a test failure) on an error.
bool runToEnd(const QString& description, const QString& location);
// Writes the movie to path; false (with a test failure) when the pipeline fails.
bool writeMovie(const QString& path, const MovieRecipe& recipe = MovieRecipe());
// Creates or truncates a file with the given bytes and sets its modification time.
void writeFile(const QString& path, const QByteArray& bytes, const QDateTime& modified);
// Sets the modification time of any entry, folders included.
void setModified(const QString& path, const QDateTime& modified);

// The real GStreamer loader, counting the loads it was asked for and the loads that finished.
class CountingLoader final : public library::MediaDetailsLoader {
public:
    void load(const QUrl& url, QObject* context, DurationHandler onDuration, ThumbnailHandler onThumbnail) override;

    int started() const { return m_started; }
    int finished() const { return *m_finished; }
    bool waitUntilIdle() const;

private:
    library::GstMediaDetailsLoader m_loader;
    int m_started = 0;
    std::shared_ptr<int> m_finished = std::make_shared<int>(0);
};

} // namespace pixmoth::test
