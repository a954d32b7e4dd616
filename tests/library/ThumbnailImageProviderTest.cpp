/*
 * Checks that a thumbnail URL leads back to the file it was made from, and that an Image given
 * such a URL ends in the right status. The first test runs sourceFor and fileFor as a round trip
 * without an engine. The other two put a RecordingsLibrary behind the provider, and ImageInEngine
 * loads one Image and waits for the load to end.
 */
#include "library/ThumbnailImageProvider.h"

#include "LibraryTestSupport.h"
#include "library/RecordingListModel.h"
#include "library/RecordingsLibrary.h"
#include "support/TestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace pixmoth;
using namespace pixmoth::library;

namespace {

TEST(ThumbnailImageProvider, SourcesNameTheirFileWhateverItsName)
{
    // These names hold characters with a meaning in URLs. The last one already looks encoded:
    // decoded once too often, "%2F%25" would become "/%" and name another file.
    const QString names[] = {
        QStringLiteral("/tmp/Screen 2025-01-31 at 10.15.00.mp4"),
        QStringLiteral("/tmp/100% #1 ?.mov"),
        QStringLiteral("/tmp/a+b&c=d;e.m4v"),
        QStringLiteral("/tmp/Gerät ✓ 画面.mp4"),
        QStringLiteral("/tmp/%2F%25.mp4"),
    };
    for (const QString& name : names) {
        const QUrl file = QUrl::fromLocalFile(name);
        const QUrl source = ThumbnailImageProvider::sourceFor(file, 7);
        EXPECT_TRUE(source.isValid()) << name.toStdString();
        EXPECT_EQ(source.scheme(), QStringLiteral("image"));
        EXPECT_EQ(source.host(), QStringLiteral("thumbnails"));
        // The engine hands the provider the path after the host, in either encoding.
        for (const auto format : { QUrl::PrettyDecoded, QUrl::FullyEncoded }) {
            // Without scheme and authority the text still begins with the slash after the host,
            // which mid(1) drops.
            const QString id = source.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | format).mid(1);
            EXPECT_EQ(ThumbnailImageProvider::fileFor(id), file) << id.toStdString();
        }
        // Qt Quick caches images by URL, so a new number has to give a new URL for the same file.
        EXPECT_NE(ThumbnailImageProvider::sourceFor(file, 8), source);
    }
    EXPECT_TRUE(ThumbnailImageProvider::fileFor(QStringLiteral("no-slash")).isEmpty());
}

// Loads an Image with the source in an engine that has the library's provider.
class ImageInEngine {
public:
    ImageInEngine(RecordingsLibrary& library, const QUrl& source)
    {
        // The provider must be in place first, because creating the Image with its source already
        // starts the load.
        ThumbnailImageProvider::install(engine, &library);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nImage { asynchronous: true }", QUrl());
        image.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties({ { "source", source } })));
        EXPECT_TRUE(image) << component.errorString().toStdString();
    }

    // Ready or Error, whichever the load ends in.
    int waitForStatus()
    {
        // The status values are Null 0, Ready 1, Loading 2 and Error 3, so 0 and 2 keep waiting.
        // Without an image the result is -1, which matches neither constant below.
        test::waitUntil([this] {
            return image && image->property("status").toInt() >= 1 && image->property("status").toInt() != 2;
        });
        return image ? image->property("status").toInt() : -1;
    }

    // Declared before the image, so the image is destroyed first, while its engine still exists.
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> image;
};

constexpr int imageReady = 1;
constexpr int imageError = 3;

TEST(ThumbnailImageProvider, AnImageShowsTheThumbnailOfItsRow)
{
    QTemporaryDir dir;
    // An unescaped "#" would cut the rest of this name off as a URL fragment.
    const QString path = dir.filePath(QStringLiteral("Screen 2025-01-31 at 10.15.00 #2.mp4"));
    ASSERT_TRUE(test::writeMovie(path, test::MovieRecipe(QSize(180, 320))));
    auto loader = std::make_shared<test::CountingLoader>();
    RecordingsLibrary library(loader);
    library.refresh(QUrl::fromLocalFile(dir.path()));
    ASSERT_TRUE(loader->waitUntilIdle());
    const QImage thumbnail = library.thumbnails().value(QUrl::fromLocalFile(path));
    // A null thumbnail would make the size comparison at the end meaningless.
    ASSERT_FALSE(thumbnail.isNull());
    const QUrl source = library.listModel()->index(0).data(RecordingListModel::ThumbnailSourceRole).toUrl();

    ImageInEngine view(library, source);
    ASSERT_EQ(view.waitForStatus(), imageReady);
    EXPECT_EQ(view.image->property("sourceSize").toSize(), thumbnail.size());
}

TEST(ThumbnailImageProvider, AFileWithoutAThumbnailGivesAnError)
{
    // This library is never refreshed, so it holds no thumbnail for the file asked for.
    RecordingsLibrary library(std::make_shared<test::CountingLoader>());
    ImageInEngine view(
        library, ThumbnailImageProvider::sourceFor(QUrl::fromLocalFile(QStringLiteral("/nowhere.mp4")), 1));
    EXPECT_EQ(view.waitForStatus(), imageError);
}

} // namespace
