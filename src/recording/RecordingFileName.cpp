#include "recording/RecordingFileName.h"

#include <QLocale>

namespace pixmoth::recording {

namespace {

// One formatter for every file name, in the locale the user had when it was first needed.
class FileDateFormatter {
public:
    QString format(const QDateTime& time) const { return m_locale.toString(time.toLocalTime(), m_pattern); }

private:
    const QLocale m_locale = QLocale::system();
    const QString m_pattern = QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss");
};

const FileDateFormatter& sharedFormatter()
{
    static const FileDateFormatter formatter;
    return formatter;
}

} // namespace

QString recordingFileName(const std::optional<QString>& deviceName, const QDateTime& now)
{
    QString base = deviceName.value_or(QStringLiteral("Screen"));
    for (QChar& c : base) {
        if (c == QLatin1Char('/') || c == QLatin1Char(':') || c == QLatin1Char('\\'))
            c = QLatin1Char('-');
    }
    return base + QLatin1Char(' ') + sharedFormatter().format(now) + QStringLiteral(".mp4");
}

} // namespace pixmoth::recording
