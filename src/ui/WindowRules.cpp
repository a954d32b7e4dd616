/*
 * Works out the window's texts and enabled states from plain arguments alone, apart from
 * displayPath(), which also asks the file system to resolve links. Folder URLs pass through
 * comparable() before they are compared or named in the reset entry, so spelling differences do
 * not show.
 */
#include "ui/WindowRules.h"

#include "ui/ViewText.h"

#include <QFileInfo>
#include <QLocale>

namespace pixmoth::ui {

namespace {

const QString dash = QStringLiteral("\u2014");

// A path with its symbolic links resolved; a path that does not exist stays as it is.
QString resolvedPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

QUrl comparable(const QUrl& url)
{
    return url.adjusted(QUrl::StripTrailingSlash | QUrl::NormalizePathSegments);
}

} // namespace

QString statusLine(RecorderPhase phase, double duration, bool captureRunning)
{
    // Without a default, compilers that check enum switches can point here when a phase is added.
    switch (phase) {
    case RecorderPhase::recording:
        return QStringLiteral("Recording \u00b7 ") + elapsedText(duration);
    case RecorderPhase::finishing:
        return QStringLiteral("Saving the recording\u2026");
    case RecorderPhase::idle:
        break;
    }
    return captureRunning ? QStringLiteral("Mirroring") : QStringLiteral("Waiting for a device");
}

bool statusLineInRed(RecorderPhase phase)
{
    return phase == RecorderPhase::recording;
}

QString deviceModelText(const QString& localizedName)
{
    return localizedName.isEmpty() ? dash : localizedName;
}

QString screenSizeText(QSizeF frameSize)
{
    // The dash needs both sides to be zero. Otherwise fractions are cut off, not rounded: 1170.9
    // by 2532 gives "1170 × 2532".
    if (frameSize.width() == 0 && frameSize.height() == 0)
        return dash;
    const auto width = static_cast<long long>(frameSize.width());
    const auto height = static_cast<long long>(frameSize.height());
    return QStringLiteral("%1 \u00d7 %2").arg(width).arg(height);
}

std::optional<QString> refreshRateText(double refreshRate)
{
    // Written as a negation so that NaN, which fails every comparison, also counts as unknown.
    if (!(refreshRate >= 1))
        return std::nullopt;
    // The C locale keeps the decimal point the same on every system, and 'g' drops trailing zeros:
    // 60.0 gives "60 Hz", 59.94 gives "59.94 Hz".
    return QLocale::c().toString(refreshRate, 'g', 15) + QStringLiteral(" Hz");
}

bool showsStudioHost(const QString& host, const QUrl& studioURL)
{
    const QString studioHost = studioURL.host();
    // With no studio host to compare against, the connected host is always named.
    return studioHost.isEmpty() || host != studioHost;
}

QString displayPath(const QUrl& folder, const QString& homePath)
{
    const QString path = resolvedPath(folder.toLocalFile());
    // Both sides are resolved, or a home folder reached through a link would not match as a
    // prefix. An empty home has to leave early below: its prefix would be "/" and turn /srv into
    // ~/srv.
    const QString home = resolvedPath(homePath);
    // Only whole path components count: /home/ann must not shorten /home/anna.
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QString resetEntryTitle(const QUrl& defaultDirectory, const QString& homePath)
{
    // A default folder that does not exist yet keeps its spelling in displayPath(), so its
    // trailing slash has to go first.
    return QStringLiteral("Use ") + displayPath(comparable(defaultDirectory), homePath);
}

bool resetEntryEnabled(const QUrl& saveDirectory, const QUrl& defaultDirectory)
{
    // A folder dialog hands back directories without the trailing slash the default carries.
    return comparable(saveDirectory) != comparable(defaultDirectory);
}

bool liveScreenRecording(RecorderPhase phase)
{
    return phase != RecorderPhase::idle;
}

QString recordCommandTitle(RecorderPhase phase)
{
    // Finishing already reads "Start Recording", while recordCommandEnabled() keeps the command
    // disabled until the phase is over.
    return phase == RecorderPhase::recording ? QStringLiteral("Stop Recording") : QStringLiteral("Start Recording");
}

bool recordCommandEnabled(RecorderPhase phase, bool captureRunning)
{
    return captureRunning && phase != RecorderPhase::finishing;
}

} // namespace pixmoth::ui
