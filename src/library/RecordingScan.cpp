/*
 * Lists the newest movie files of a folder in one pass over its directory entries. Each name goes
 * through cheap text checks before the ones that ask the file system, and what survives is held as
 * a small Entry. A partial sort then picks the newest, and URL and date objects are built for
 * those alone. An entry turned away may be noted by kind, and describeLeftOut() turns such a note
 * into a line of text.
 */
#include "library/RecordingScan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cstdint>
#include <dirent.h>
#include <limits>
#include <memory>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pixmoth::library {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// One listed entry, kept cheap: the URL and date objects are only built for the survivors.
struct Entry {
    std::string name;
    // Nanoseconds since the epoch, finer than the milliseconds a Recording keeps, so two files
    // written within one millisecond still sort by age.
    std::int64_t modifiedNs = 0;
    std::int64_t size = 0;
    std::size_t index = 0;
};

// Rounds down before 1970 too, where integer division rounds towards zero: -1,500,000 ns divides
// to -1 with remainder -500,000, so the result is -2.
constexpr std::int64_t floorMilliseconds(std::int64_t ns)
{
    const std::int64_t ms = ns / 1'000'000;
    return ns % 1'000'000 < 0 ? ms - 1 : ms;
}

} // namespace

bool hasRecordingExtension(std::string_view fileName)
{
    static constexpr std::array<std::string_view, 3> extensions{ "mp4", "mov", "m4v" };
    const auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    // The part after the last dot: "a.mov.MP4" gives "MP4", and "clip." gives an empty text that
    // matches no candidate.
    const std::string_view extension = fileName.substr(dot + 1);
    return std::any_of(extensions.begin(), extensions.end(), [extension](std::string_view candidate) {
        // The four-iterator form also compares lengths, so neither "mp" nor "mp42" passes for
        // "mp4". Only ASCII capitals are folded, whatever the locale.
        return std::equal(extension.begin(), extension.end(), candidate.begin(), candidate.end(),
            [](char a, char b) { return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b; });
    });
}

namespace {

bool isValidUtf8(std::string_view name)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts lazily, so hasError() has nothing to tell until the QString is built. The
    // Stateless flag makes a sequence cut off at the end of the name an error too.
    [[maybe_unused]] const QString decoded = decoder.decode(QByteArrayView(name.data(), qsizetype(name.size())));
    return !decoder.hasError();
}

QString shownName(std::string_view name)
{
    // Undecodable bytes show as replacement characters: enough to find the file.
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

bool isInsideFolder(const QString& canonicalTarget, const QString& canonicalFolder)
{
    // A canonical path is empty when the target does not exist, so a dangling link ends here.
    if (canonicalTarget.isEmpty() || canonicalFolder.isEmpty())
        return false;
    // The added slash keeps siblings apart: without it a target in /home/Movies2 would pass as
    // inside /home/Movies.
    const QString prefix = canonicalFolder.endsWith(QLatin1Char('/')) ? canonicalFolder : canonicalFolder + QLatin1Char('/');
    return canonicalTarget.startsWith(prefix) && canonicalTarget.size() > prefix.size();
}

} // namespace

QString describeLeftOut(const LeftOut& leftOut)
{
    QString why;
    switch (leftOut.kind) {
    case LeftOutKind::notRegularFile:
        why = QStringLiteral("entries that are not regular files");
        break;
    case LeftOutKind::linkOutOfFolder:
        why = QStringLiteral("links that lead out of the folder or nowhere");
        break;
    case LeftOutKind::emptyFile:
        why = QStringLiteral("empty files");
        break;
    case LeftOutKind::unreadableFile:
        why = QStringLiteral("files this account may not read");
        break;
    case LeftOutKind::nameNotUtf8:
        why = QStringLiteral("names that are not valid UTF-8");
        break;
    }
    // Both texts go into one arg() call, so a name that itself holds "%1" is not taken for a
    // placeholder.
    return QStringLiteral("[Library] Not listed: %1, such as \u201C%2\u201D").arg(why, leftOut.name);
}

QList<Recording> scanRecordings(
    const QString& folderPath, int limit, const QStringList& passedOver, QList<LeftOut>* leftOut)
{
    if (folderPath.isEmpty() || limit <= 0)
        return {};
    const std::unique_ptr<DIR, DirCloser> dir(opendir(QFile::encodeName(folderPath).constData()));
    if (!dir)
        return {};
    const int dirFd = dirfd(dir.get());
    const QString canonicalFolder = QFileInfo(folderPath).canonicalFilePath();
    const auto leave = [leftOut](LeftOutKind kind, std::string_view name) {
        if (leftOut && std::none_of(leftOut->cbegin(), leftOut->cend(), [kind](const LeftOut& l) { return l.kind == kind; }))
            leftOut->append({ kind, shownName(name) });
    };

    // Files are told apart by device and inode, so a passed-over file is recognised through a hard
    // or symbolic link too. A path that stat() cannot resolve skips nothing.
    std::vector<std::pair<dev_t, ino_t>> skipped;
    for (const QString& path : passedOver) {
        struct stat info { };
        if (::stat(QFile::encodeName(path).constData(), &info) == 0)
            skipped.emplace_back(info.st_dev, info.st_ino);
    }

    std::vector<Entry> entries;
    std::size_t index = 0;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name.empty() || name.front() == '.' || !hasRecordingExtension(name))
            continue;
        if (!isValidUtf8(name)) {
            leave(LeftOutKind::nameNotUtf8, name);
            continue;
        }
        const QString decodedName = shownName(name);
        struct stat link { };
        if (fstatat(dirFd, entry->d_name, &link, AT_SYMLINK_NOFOLLOW) != 0) {
            leave(LeftOutKind::unreadableFile, name);
            continue;
        }
        if (S_ISLNK(link.st_mode)) {
            // Served only where the download would serve it: a target inside the folder.
            const QString target = QFileInfo(QDir(folderPath).filePath(decodedName)).canonicalFilePath();
            if (!isInsideFolder(target, canonicalFolder)) {
                leave(LeftOutKind::linkOutOfFolder, name);
                continue;
            }
        }
        struct stat info { };
        if (fstatat(dirFd, entry->d_name, &info, 0) != 0) {
            leave(LeftOutKind::linkOutOfFolder, name);
            continue;
        }
        // Only regular files are movies: a FIFO, a device or a folder named like one is not.
        if (std::any_of(skipped.cbegin(), skipped.cend(),
                [&info](const auto& file) { return file.first == info.st_dev && file.second == info.st_ino; }))
            continue;
        // Comes after the skip above, so a recording in progress, perhaps still empty, is not
        // noted as left out.
        if (!S_ISREG(info.st_mode)) {
            leave(LeftOutKind::notRegularFile, name);
            continue;
        }
        if (info.st_size < 1) {
            leave(LeftOutKind::emptyFile, name);
            continue;
        }
        if (faccessat(dirFd, entry->d_name, R_OK, AT_EACCESS) != 0) {
            leave(LeftOutKind::unreadableFile, name);
            continue;
        }
        Entry kept;
        kept.name = name;
        kept.modifiedNs = std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
        kept.size = std::int64_t(info.st_size);
        kept.index = index++;
        entries.push_back(std::move(kept));
    }

    // Newest first; the listing index as tiebreak makes the partial sort stable.
    const auto newer = [](const Entry& a, const Entry& b) {
        return a.modifiedNs != b.modifiedNs ? a.modifiedNs > b.modifiedNs : a.index < b.index;
    };
    // limit is positive here, so the cast cannot wrap. With 100 entries and a limit of 40, the
    // first 40 places are sorted and the rest stay in no set order.
    const auto count = std::min<std::size_t>(entries.size(), std::size_t(limit));
    std::partial_sort(entries.begin(), entries.begin() + std::ptrdiff_t(count), entries.end(), newer);

    // cleanPath() drops a trailing slash except for the root, so a file gets the same URL whether
    // the folder was given as /home/Movies or /home/Movies/.
    const QString base = QDir::cleanPath(folderPath);
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    QList<Recording> recordings;
    recordings.reserve(qsizetype(count));
    for (std::size_t i = 0; i < count; ++i) {
        const Entry& entry = entries[i];
        Recording recording;
        recording.url = QUrl::fromLocalFile(prefix + QFile::decodeName(entry.name.c_str()));
        recording.date = QDateTime::fromMSecsSinceEpoch(floorMilliseconds(entry.modifiedNs), Qt::UTC);
        recording.size = entry.size;
        recordings.push_back(std::move(recording));
    }
    return recordings;
}

} // namespace pixmoth::library
