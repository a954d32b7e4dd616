#pragma once

#include <QPointer>
#include <QQuickAsyncImageProvider>
#include <QUrl>
#include <memory>

class QQmlEngine;

namespace pixmoth::library {

class RecordingsLibrary;

// Serves the library's thumbnails to QML as "image://thumbnails/<revision>/<file URL>". Created
// and destroyed on the main thread; the engine asks from its image threads, and each request is
// answered on the library's (main) thread.
class ThumbnailImageProvider final : public QQuickAsyncImageProvider {
public:
    static constexpr const char* providerId = "thumbnails";

    explicit ThumbnailImageProvider(RecordingsLibrary* library);
    ~ThumbnailImageProvider() override;

    // Adds a provider for the library's thumbnails to the engine, which takes it over.
    static void install(QQmlEngine& engine, RecordingsLibrary* library);

    // The image source of a file's thumbnail; a new revision gives a new source.
    static QUrl sourceFor(const QUrl& file, quint64 revision);
    // The file named by an image id (the source without "image://thumbnails/").
    static QUrl fileFor(const QString& id);

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

private:
    // Lives on the library's thread, where the thumbnails are read.
    std::unique_ptr<QObject> m_libraryThread;
    QPointer<RecordingsLibrary> m_library;
};

} // namespace pixmoth::library
