/*
 * Lists a folder's movie files through the POSIX directory calls and returns the newest ones. Each
 * entry passes a cheap name check, then a stat, and becomes a small Entry; after a partial sort,
 * URLs and dates are built for at most limit of them. Sorting uses the full nanosecond time, while
 * the date handed out is cut to milliseconds.
 */
#include "library/RecordingScan.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cstdint>
#include <dirent.h>
#include <limits>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace pixmoth::library {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// One listed entry, kept cheap: the URL and date objects are only built for the survivors.
struct Entry {
    std::string name;
    std::int64_t modifiedNs = 0;
    std::int64_t size = 0;
    bool readable = false;
    std::size_t index = 0;
};

// The smallest possible time, so files without readable attributes sort behind the others.
constexpr std::int64_t unreadableKey = std::numeric_limits<std::int64_t>::min();

constexpr std::int64_t floorMilliseconds(std::int64_t ns)
{
    // Division rounds toward zero, which is wrong for times before 1970: -1,500,000 ns gives -1
    // with a negative remainder, corrected to -2.
    const std::int64_t ms = ns / 1'000'000;
    return ns % 1'000'000 < 0 ? ms - 1 : ms;
}

} // namespace

bool hasRecordingExtension(std::string_view fileName)
{
    static constexpr std::array<std::string_view, 3> extensions{ "mp4", "mov", "m4v" };
    // The last dot counts, so "clip.mp4.part" has the extension "part" and is not listed.
    const auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view extension = fileName.substr(dot + 1);
    return std::any_of(extensions.begin(), extensions.end(), [extension](std::string_view candidate) {
        // Lengths are compared too, so "mp" does not match "mp4". Only the file's side is lowered,
        // as the candidates are lower case already.
        return std::equal(extension.begin(), extension.end(), candidate.begin(), candidate.end(),
            [](char a, char b) { return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b; });
    });
}

QList<Recording> scanRecordings(const QString& folderPath, int limit)
{
    if (folderPath.isEmpty() || limit <= 0)
        return {};
    const std::unique_ptr<DIR, DirCloser> dir(opendir(QFile::encodeName(folderPath).constData()));
    if (!dir)
        return {};
    // Belongs to dir and is closed with it; it lets fstatat look names up relative to the open
    // folder.
    const int dirFd = dirfd(dir.get());

    std::vector<Entry> entries;
    std::size_t index = 0;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name.empty() || name.front() == '.' || !hasRecordingExtension(name))
            continue;
        Entry kept;
        kept.name = name;
        struct stat info { };
        // Only regular files are movies; a link counts as what it points to. A FIFO, a device
        // or a folder named like a movie is left out, and so is a link that leads nowhere.
        if (fstatat(dirFd, entry->d_name, &info, 0) == 0) {
            if (!S_ISREG(info.st_mode))
                continue;
            kept.readable = true;
            kept.modifiedNs = std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
            kept.size = std::int64_t(info.st_size);
        } else if (entry->d_type == DT_REG) {
            // The attributes failed, but the listing itself says this is a regular file, so it is
            // kept with size 0. A dangling link has another type and is left out below.
            kept.modifiedNs = unreadableKey;
        } else {
            continue;
        }
        kept.index = index++;
        entries.push_back(std::move(kept));
    }

    // Newest first; the listing index as tiebreak makes the partial sort stable.
    const auto newer = [](const Entry& a, const Entry& b) {
        return a.modifiedNs != b.modifiedNs ? a.modifiedNs > b.modifiedNs : a.index < b.index;
    };
    const auto count = std::min<std::size_t>(entries.size(), std::size_t(limit));
    std::partial_sort(entries.begin(), entries.begin() + std::ptrdiff_t(count), entries.end(), newer);

    const QString base = QDir::cleanPath(folderPath);
    // The root folder already ends with a slash, and a second one would change the URLs that serve
    // as keys.
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    QList<Recording> recordings;
    recordings.reserve(qsizetype(count));
    for (std::size_t i = 0; i < count; ++i) {
        const Entry& entry = entries[i];
        Recording recording;
        recording.url = QUrl::fromLocalFile(prefix + QFile::decodeName(entry.name.c_str()));
        recording.date = entry.readable ? QDateTime::fromMSecsSinceEpoch(floorMilliseconds(entry.modifiedNs), Qt::UTC)
                                        : Recording::distantPast();
        recording.size = entry.size;
        recordings.push_back(std::move(recording));
    }
    return recordings;
}

} // namespace pixmoth::library
