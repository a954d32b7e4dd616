/*
 * Answers image requests from QML with pictures from the library's thumbnails. A request returns
 * an unfinished response at once and posts the lookup to the library's thread, where the image is
 * found, shrunk if needed and delivered. The revision in a source plays no part in the lookup.
 */
#include "library/ThumbnailImageProvider.h"

#include "core/MainThread.h"
#include "library/RecordingsLibrary.h"

#include <QQmlEngine>

namespace pixmoth::library {

namespace {

class ThumbnailResponse final : public QQuickImageResponse {
public:
    // Called once, on any thread; the engine reads the image only after finished().
    void deliver(QImage image)
    {
        m_image = std::move(image);
        Q_EMIT finished();
    }

    QQuickTextureFactory* textureFactory() const override
    {
        return m_image.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(m_image);
    }

    QString errorString() const override
    {
        // A non-empty text is how the engine learns that the request failed.
        return m_image.isNull() ? QStringLiteral("No thumbnail for this file") : QString();
    }

private:
    QImage m_image;
};

} // namespace

ThumbnailImageProvider::ThumbnailImageProvider(RecordingsLibrary* library)
    : m_libraryThread(std::make_unique<QObject>())
    , m_library(library)
{
    // Without a library the object stays on the creating thread, and requests end with no image.
    if (library)
        m_libraryThread->moveToThread(library->thread());
}

ThumbnailImageProvider::~ThumbnailImageProvider() = default;

void ThumbnailImageProvider::install(QQmlEngine& engine, RecordingsLibrary* library)
{
    engine.addImageProvider(QString::fromLatin1(providerId), new ThumbnailImageProvider(library));
}

QUrl ThumbnailImageProvider::sourceFor(const QUrl& file, quint64 revision)
{
    QUrl source;
    source.setScheme(QStringLiteral("image"));
    source.setHost(QString::fromLatin1(providerId));
    const QByteArray encoded = QUrl::toPercentEncoding(file.toString(QUrl::FullyEncoded));
    source.setPath(QLatin1Char('/') + QString::number(revision) + QLatin1Char('/') + QString::fromLatin1(encoded),
        QUrl::StrictMode);
    return source;
}

QUrl ThumbnailImageProvider::fileFor(const QString& id)
{
    // The first slash ends the revision; an id without one gives an empty URL, for which no
    // thumbnail is found.
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    // The engine may have decoded some escapes already; decoding the rest gives the encoded file URL.
    const QByteArray encoded = QByteArray::fromPercentEncoding(id.mid(slash + 1).toUtf8());
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QQuickImageResponse* ThumbnailImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize)
{
    auto* response = new ThumbnailResponse;
    const QUrl file = fileFor(id);
    // The engine keeps the response until it finishes, even when cancelled.
    core::postToMainThread(m_libraryThread.get(), [this, response, file, requestedSize] {
        // A library that is gone gives a null image, and the response is still delivered so that
        // it finishes.
        QImage image = m_library ? m_library->thumbnails().value(file) : QImage();
        // Only shrinks, and only when both sides are requested: 120x68 asked for at 60x60 becomes
        // 60x34.
        if (!image.isNull() && requestedSize.width() > 0 && requestedSize.height() > 0
            && (image.width() > requestedSize.width() || image.height() > requestedSize.height()))
            image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        response->deliver(std::move(image));
    });
    return response;
}

} // namespace pixmoth::library
