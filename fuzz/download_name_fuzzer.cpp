/*
 * Makes the fuzzer's bytes the tail of a path under /recordings/, takes a name from it with
 * downloadName and, where downloadFilePath accepts that name, checks the file path it gives.
 */
#include "FuzzCheck.h"
#include "http/DownloadName.h"

#include <QUrl>
#include <cstddef>
#include <cstdint>

using namespace pixmoth::http;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString folder = QStringLiteral("/srv/Pixmoth Mirror");
    static const QUrl folderURL = QUrl::fromLocalFile(folder);
    const QString path
        = QStringLiteral("/recordings/") + QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString name = downloadName(path);
    const auto file = downloadFilePath(name, folderURL);
    if (!file)
        return 0;
    // A served name is one entry right inside the save folder, never hidden, never a way out.
    FUZZ_CHECK(file->startsWith(folder + QLatin1Char('/')));
    // The check above found the folder and a slash in front; dropping both turns "/srv/Pixmoth
    // Mirror/a.mp4" into "a.mp4".
    const QString entry = file->mid(folder.size() + 1);
    FUZZ_CHECK(!entry.isEmpty());
    FUZZ_CHECK(!entry.contains(QLatin1Char('/')));
    FUZZ_CHECK(!entry.startsWith(QLatin1Char('.')));
    FUZZ_CHECK(!entry.contains(QChar(0)));
    FUZZ_CHECK(entry.toUtf8().size() <= maximumDownloadNameBytes);
    return 0;
}
