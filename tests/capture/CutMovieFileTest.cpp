/*
 * Builds small MP4 files from zero-filled boxes, cut off at different points, and checks how much
 * of each counts as playable and what trimming leaves. The playable part ends with the last whole
 * moov or moof box. Without a whole moov nothing is playable, and trimming must leave the file
 * alone.
 */
#include "capture/CutMovieFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace pixmoth::capture;

namespace {

// A box is a 32-bit big-endian size, a four-letter type and the payload. The size includes the 8
// header bytes, so a payload of 24 gives 32. A declaredSize of 0 means the real size is written.
QByteArray box(const char* type, int payload, quint32 declaredSize = 0)
{
    QByteArray bytes(8 + payload, '\0');
    qToBigEndian<quint32>(declaredSize ? declaredSize : quint32(8 + payload), bytes.data());
    bytes.replace(4, 4, type, 4);
    return bytes;
}

TEST(CutMovieFile, KeepsWhatEndsWithTheLastWholeIndexOfACutFile)
{
    // The head is 32 + 8 + 108 + 58 = 206 bytes and ends with the moov; the fragment is 8 + 88 +
    // 48 = 144 and ends with its moof. Cuts after both therefore keep 350 bytes.
    const QByteArray head = box("ftyp", 24) + box("free", 0) + box("mdat", 100) + box("moov", 50);
    const QByteArray fragment = box("free", 0) + box("mdat", 80) + box("moof", 40);
    const struct {
        const char* what;
        QByteArray bytes;
        qint64 kept;
        bool playable;
    } cases[] = {
        { "a finished file", box("ftyp", 24) + box("free", 0) + box("mdat", 300) + box("moov", 90), 32 + 8 + 308 + 98,
            true },
        { "cut inside a fragment's data", head + fragment + box("free", 0) + box("mdat", 30).left(20), 206 + 144,
            true },
        { "cut while a fragment's data is written", head + fragment + box("free", 0) + box("mdat", 30, 0), 206 + 144,
            true },
        { "cut inside a fragment's index",
            head + fragment + box("free", 0) + box("mdat", 80) + box("moof", 40).left(10), 206 + 144, true },
        { "cut before the movie header is whole",
            box("ftyp", 24) + box("free", 0) + box("mdat", 100) + box("moov", 50).left(30), 0, false },
        { "no movie at all", QByteArray("not a movie file"), 0, false },
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const QString path = folder.filePath(QStringLiteral("cut.mp4"));
        QFile file(path);
        // The rows share one path, so the bytes of a longer earlier row must be dropped.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(row.bytes);
        // Closing flushes the bytes before the file is read again through its path.
        file.close();
        const CutMovie cut = inspectCutMovie(path);
        EXPECT_EQ(cut.playable, row.playable);
        EXPECT_EQ(cut.playableLength, row.kept);
        EXPECT_EQ(trimCutMovie(path), row.playable);
        EXPECT_EQ(QFile(path).size(), row.playable ? row.kept : row.bytes.size());
    }
    // A path that can't be opened as a file, missing or a folder, gives false.
    EXPECT_FALSE(trimCutMovie(folder.filePath(QStringLiteral("missing.mp4"))));
    EXPECT_FALSE(trimCutMovie(folder.path()));
}

} // namespace
