#include "capture/CutMovieFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <limits>
#include <optional>

namespace pixmoth::capture {

namespace {

struct BoxHeader {
    QByteArray type;
    qint64 size = 0;
};

// The header of the box at the file's position; nothing at the end or on a short header.
std::optional<BoxHeader> readBoxHeader(QFile& file)
{
    const QByteArray head = file.read(8);
    if (head.size() < 8)
        return std::nullopt;
    BoxHeader box{ head.mid(4, 4), qint64(qFromBigEndian<quint32>(head.constData())) };
    if (box.size == 1) {
        const QByteArray large = file.read(8);
        if (large.size() < 8)
            return std::nullopt;
        const quint64 size = qFromBigEndian<quint64>(large.constData());
        if (size > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        box.size = qint64(size);
    }
    // Size 0 (up to the end of the file) is what a box has while it is being written.
    if (box.size < 8)
        return std::nullopt;
    return box;
}

} // namespace

CutMovie inspectCutMovie(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 fileSize = file.size();
    bool hasHeader = false;
    qint64 position = 0;
    qint64 playableEnd = 0;
    while (position < fileSize && file.seek(position)) {
        const auto box = readBoxHeader(file);
        // A box still open (its size not yet written) or cut short ends the whole part.
        if (!box || box->size > fileSize - position)
            break;
        position += box->size;
        // Each index (the movie header, then one per fragment) follows the data it describes:
        // what comes after the last one is data without an index.
        if (box->type == "moov" || box->type == "moof") {
            hasHeader = hasHeader || box->type == "moov";
            playableEnd = position;
        }
    }
    return { hasHeader ? playableEnd : 0, hasHeader };
}

bool trimCutMovie(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return false;
    const CutMovie cut = inspectCutMovie(path);
    if (!cut.playable)
        return false;
    QFile file(path);
    if (file.size() > cut.playableLength && !file.resize(cut.playableLength))
        return false;
    return true;
}

} // namespace pixmoth::capture
