#include "ui/ViewText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace pixmoth::ui {

namespace {

// The context the window's texts are translated in.
struct ViewText {
    Q_DECLARE_TR_FUNCTIONS(ViewText)
};

const QString separator = QStringLiteral(" \u00B7 ");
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

QString elapsedText(double seconds)
{
    const auto n = static_cast<qint64>(std::floor(seconds));
    return QString::asprintf("%lld:%02lld", n / 60, n % 60);
}

QString sizeText(qint64 bytes, const QLocale& locale)
{
    if (bytes <= 0)
        return QStringLiteral("\u2014");
    return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString detailText(std::optional<double> duration, qint64 size, const QLocale& locale)
{
    QStringList parts;
    if (duration)
        parts << elapsedText(*duration);
    parts << sizeText(size, locale);
    return parts.join(separator);
}

QString spokenRecording(const QString& title, std::optional<double> duration, qint64 size, const QLocale& locale)
{
    QStringList parts{ title };
    if (duration)
        parts << elapsedText(*duration);
    parts << sizeText(size, locale);
    return parts.join(QStringLiteral(", "));
}

QString fileTitle(const QUrl& url)
{
    const QString name = url.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot starts a hidden file's name, not an extension.
    return dot > 0 ? name.left(dot) : name;
}

QVariantMap fileDragData(const QUrl& url)
{
    if (!url.isLocalFile() || !QFileInfo::exists(url.toLocalFile()))
        return {};
    return { { QStringLiteral("text/uri-list"), QString::fromUtf8(url.toEncoded() + "\r\n") } };
}

QString recordCaption(recording::RecordingEngine::Phase phase, qint64 fileSize, const QLocale& locale)
{
    switch (phase) {
    case recording::RecordingEngine::Phase::idle:
        return ViewText::tr("Record  Ctrl+R");
    case recording::RecordingEngine::Phase::recording:
        return fileSize > 0 ? sizeText(fileSize, locale) : ViewText::tr("Recording");
    case recording::RecordingEngine::Phase::finishing:
        return ViewText::tr("Saving…");
    }
    return {};
}

QString recordTooltip(recording::RecordingEngine::Phase phase)
{
    return phase == recording::RecordingEngine::Phase::idle ? ViewText::tr("Start recording (Ctrl+R)")
                                                            : ViewText::tr("Stop recording (Ctrl+R)");
}

bool recordButtonEnabled(recording::RecordingEngine::Phase phase)
{
    return phase != recording::RecordingEngine::Phase::finishing;
}

bool recordButtonShowsStop(recording::RecordingEngine::Phase phase)
{
    return phase != recording::RecordingEngine::Phase::idle;
}

double recordElapsedSeconds(recording::RecordingEngine::Phase phase, double duration)
{
    return phase == recording::RecordingEngine::Phase::idle ? 0.0 : duration;
}

QString savedToastTitle(bool studioConnected)
{
    return studioConnected ? ViewText::tr("Saved and sent to the studio") : ViewText::tr("Saved");
}

QString savedToastFacts(double duration, qint64 size, const QLocale& locale)
{
    return elapsedText(duration) + separator + sizeText(size, locale);
}

QString statusLine(recording::RecordingEngine::Phase phase, double duration, bool captureRunning)
{
    switch (phase) {
    case recording::RecordingEngine::Phase::recording:
        return ViewText::tr("Recording · %1").arg(elapsedText(duration));
    case recording::RecordingEngine::Phase::finishing:
        return ViewText::tr("Saving the recording…");
    case recording::RecordingEngine::Phase::idle:
        break;
    }
    return captureRunning ? ViewText::tr("Mirroring") : ViewText::tr("Waiting for a device");
}

bool statusLineInRed(recording::RecordingEngine::Phase phase)
{
    return phase == recording::RecordingEngine::Phase::recording;
}

namespace {

// Why mirroring failed, as the capture layer words it.
QString failureText(const QString& failure)
{
    if (failure == QLatin1String("the device is in use by another program"))
        return ViewText::tr("the device is in use by another program");
    if (failure == QLatin1String("the device was disconnected"))
        return ViewText::tr("the device was disconnected");
    if (failure == QLatin1String("the device cannot be opened"))
        return ViewText::tr("the device cannot be opened");
    if (failure == QLatin1String("the phone cannot be reached through adb"))
        return ViewText::tr("the phone cannot be reached through adb");
    if (failure == QLatin1String("the phone stopped sending its screen"))
        return ViewText::tr("the phone stopped sending its screen");
    static const QLatin1String permissionStart("you don't have permission to use ");
    static const QLatin1String permissionEnd("; add yourself to the video group");
    if (failure.startsWith(permissionStart) && failure.endsWith(permissionEnd)) {
        QString node = failure.mid(permissionStart.size(), failure.size() - permissionStart.size() - permissionEnd.size());
        if (node == QLatin1String("the device"))
            node = ViewText::tr("the device");
        return ViewText::tr("you don't have permission to use %1; add yourself to the video group").arg(node);
    }
    return failure;
}

} // namespace

QString statusText(const QString& status)
{
    if (status == QStringLiteral("Looking for devices\u2026"))
        return ViewText::tr("Looking for devices…");
    if (status == QLatin1String("This device can't be mirrored"))
        return ViewText::tr("This device can't be mirrored");
    static const QRegularExpression several(QStringLiteral("^Found (\\d+) devices$"));
    if (const QRegularExpressionMatch match = several.match(status); match.hasMatch())
        return ViewText::tr("Found %n devices", nullptr, match.captured(1).toInt());
    static const QLatin1String failed("Couldn't start mirroring: ");
    if (status.startsWith(failed))
        return ViewText::tr("Couldn't start mirroring: %1").arg(failureText(status.mid(failed.size())));
    static const QRegularExpression locked(QStringLiteral("^Unlock (.+) and allow USB debugging$"));
    if (const QRegularExpressionMatch match = locked.match(status); match.hasMatch()) {
        if (match.captured(1) == QLatin1String("the phone"))
            return ViewText::tr("Unlock the phone and allow USB debugging");
        return ViewText::tr("Unlock %1 and allow USB debugging").arg(match.captured(1));
    }
    static const QLatin1String found("Found ");
    if (status.startsWith(found))
        return ViewText::tr("Found %1").arg(status.mid(found.size()));
    static const QLatin1String mirroring("Mirroring ");
    if (status.startsWith(mirroring))
        return ViewText::tr("Mirroring %1").arg(status.mid(mirroring.size()));
    return status;
}

QString deviceModelText(const QString& localizedName)
{
    return localizedName.isEmpty() ? dash : localizedName;
}

QString soundSourceText(const QString& soundSourceName)
{
    return soundSourceName.isEmpty() ? ViewText::tr("None") : soundSourceName;
}

bool recordSoundCommandEnabled(bool captureRunning, const QString& soundSourceName)
{
    return captureRunning && !soundSourceName.isEmpty();
}

QString screenSizeText(QSizeF frameSize)
{
    if (frameSize.width() == 0 && frameSize.height() == 0)
        return dash;
    const auto width = static_cast<long long>(frameSize.width());
    const auto height = static_cast<long long>(frameSize.height());
    return QStringLiteral("%1 \u00d7 %2").arg(width).arg(height);
}

std::optional<QString> refreshRateText(double refreshRate)
{
    if (!(refreshRate >= 1))
        return std::nullopt;
    return QLocale::c().toString(refreshRate, 'g', 15) + QStringLiteral(" Hz");
}

bool showsStudioHost(const QString& host, const QUrl& studioURL)
{
    const QString studioHost = studioURL.host();
    return studioHost.isEmpty() || host != studioHost;
}

QString displayPath(const QUrl& folder, const QString& homePath)
{
    const QString path = resolvedPath(folder.toLocalFile());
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
    return ViewText::tr("Use %1").arg(displayPath(comparable(defaultDirectory), homePath));
}

bool resetEntryEnabled(const QUrl& saveDirectory, const QUrl& defaultDirectory)
{
    // A folder dialog hands back directories without the trailing slash the default carries.
    return comparable(saveDirectory) != comparable(defaultDirectory);
}

bool liveScreenRecording(recording::RecordingEngine::Phase phase)
{
    return phase != recording::RecordingEngine::Phase::idle;
}

QString recordCommandTitle(recording::RecordingEngine::Phase phase)
{
    return phase == recording::RecordingEngine::Phase::recording ? ViewText::tr("Stop Recording")
                                                                 : ViewText::tr("Start Recording");
}

bool recordCommandEnabled(recording::RecordingEngine::Phase phase, bool captureRunning)
{
    return captureRunning && phase != recording::RecordingEngine::Phase::finishing;
}

} // namespace pixmoth::ui
