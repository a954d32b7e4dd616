#include "ui/ViewText.h"

#include <QFileInfo>
#include <QStringList>
#include <cmath>

namespace pixmoth::ui {

namespace {
const QString separator = QStringLiteral(" \u00B7 ");
}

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

QString recordCaption(RecordingEngine::Phase phase, qint64 fileSize, const QLocale& locale)
{
    switch (phase) {
    case RecordingEngine::Phase::idle:
        return QStringLiteral("Record  Ctrl+R");
    case RecordingEngine::Phase::recording:
        return fileSize > 0 ? sizeText(fileSize, locale) : QStringLiteral("Recording");
    case RecordingEngine::Phase::finishing:
        return QStringLiteral("Saving\u2026");
    }
    return {};
}

QString recordTooltip(RecordingEngine::Phase phase)
{
    return phase == RecordingEngine::Phase::idle ? QStringLiteral("Start recording (Ctrl+R)")
                                                 : QStringLiteral("Stop recording (Ctrl+R)");
}

bool recordButtonEnabled(RecordingEngine::Phase phase)
{
    return phase != RecordingEngine::Phase::finishing;
}

bool recordButtonShowsStop(RecordingEngine::Phase phase)
{
    return phase != RecordingEngine::Phase::idle;
}

double recordElapsedSeconds(RecordingEngine::Phase phase, double duration)
{
    return phase == RecordingEngine::Phase::idle ? 0.0 : duration;
}

QString savedToastTitle(bool studioConnected)
{
    return studioConnected ? QStringLiteral("Saved and sent to the studio") : QStringLiteral("Saved");
}

QString savedToastFacts(double duration, qint64 size, const QLocale& locale)
{
    return elapsedText(duration) + separator + sizeText(size, locale);
}

} // namespace pixmoth::ui
