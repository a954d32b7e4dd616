/*
 * Turns model values into the translated texts that the window shows. The text methods are const
 * and work from their arguments, the locale and the home path, and the longer texts are put
 * together from elapsedText() and sizeText(). Two timers tell bindings that time has passed: a
 * MinuteTicker drives nowChanged, and a job that schedules itself again each second drives
 * secondPassed. Both wait for a first connection to their signal, which connectNotify() sees.
 */
#include "ui/ViewText.h"

#include "ui/MinuteTicker.h"
#include "ui/RelativeDate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <cstdlib>

namespace pixmoth::ui {

namespace {

// The context the window's texts are translated in.
struct WindowTexts {
    // Translations are looked up under this context name; under one the translation files lack,
    // tr() returns the source text.
    Q_DECLARE_TR_FUNCTIONS(ViewText)
};

const QString separator = QStringLiteral(" \u00B7 ");
const QString dash = QStringLiteral("\u2014");

// Keeps an unknown length apart from a length of zero: undefined, null and values that do not
// convert to a number give no value.
std::optional<double> optionalSeconds(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    return ok ? std::optional<double>(seconds) : std::nullopt;
}

// A path with its symbolic links resolved; a path that does not exist stays as it is.
QString resolvedPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

// Why mirroring failed, as the capture layer words it.
QString failureText(const QString& failure)
{
    // Each text is repeated as a literal inside tr(), because Qt's extraction tool collects
    // literals and cannot see the value of a variable.
    if (failure == QLatin1String("the device is in use by another program"))
        return WindowTexts::tr("the device is in use by another program");
    if (failure == QLatin1String("the device was disconnected"))
        return WindowTexts::tr("the device was disconnected");
    if (failure == QLatin1String("the device cannot be opened"))
        return WindowTexts::tr("the device cannot be opened");
    if (failure == QLatin1String("the phone cannot be reached through adb"))
        return WindowTexts::tr("the phone cannot be reached through adb");
    if (failure == QLatin1String("the phone stopped sending its screen"))
        return WindowTexts::tr("the phone stopped sending its screen");
    static const QLatin1String permissionStart("you don't have permission to use ");
    static const QLatin1String permissionEnd("; add yourself to the video group");
    // What lies between the fixed start and end is cut out by length and put back through %1, so
    // one translation serves any device node.
    if (failure.startsWith(permissionStart) && failure.endsWith(permissionEnd)) {
        QString node
            = failure.mid(permissionStart.size(), failure.size() - permissionStart.size() - permissionEnd.size());
        if (node == QLatin1String("the device"))
            node = WindowTexts::tr("the device");
        return WindowTexts::tr("you don't have permission to use %1; add yourself to the video group").arg(node);
    }
    return failure;
}

} // namespace

ViewText::ViewText(QObject* parent)
    : QObject(parent)
{
}

ViewText::~ViewText() = default;

void ViewText::setClock(std::shared_ptr<const core::Clock> clock)
{
    // A ticker that already exists still uses the old clock, so it is restarted. The signal then
    // makes bindings read the new time at once instead of at the next minute.
    m_clock = std::move(clock);
    if (m_ticker)
        m_ticker->restart(m_clock, m_scheduler);
    Q_EMIT nowChanged();
}

void ViewText::setScheduler(std::shared_ptr<core::JobScheduler> scheduler)
{
    m_scheduler = std::move(scheduler);
    if (m_ticker)
        m_ticker->restart(m_clock, m_scheduler);
    // Starting again also raises the generation, so a job still waiting in the previous scheduler
    // does nothing if it runs.
    if (m_secondReaders > 0)
        scheduleSecond();
}

void ViewText::connectNotify(const QMetaMethod& signal)
{
    // Made at the first connection and then kept, so later readers share one ticker.
    if (signal == QMetaMethod::fromSignal(&ViewText::nowChanged) && !m_ticker) {
        m_ticker = std::make_unique<MinuteTicker>(m_clock, m_scheduler);
        connect(m_ticker.get(), &MinuteTicker::ticked, this, &ViewText::nowChanged);
    }
    // Only the step from 0 to 1 readers starts the job; further readers share the one that is
    // running.
    if (signal == QMetaMethod::fromSignal(&ViewText::secondPassed) && ++m_secondReaders == 1)
        scheduleSecond();
}

// When the reader count falls to 0, raising the generation makes the waiting job return without
// scheduling another.
void ViewText::disconnectNotify(const QMetaMethod& signal)
{
    // An invalid method stands for a disconnect of everything.
    if ((signal == QMetaMethod::fromSignal(&ViewText::secondPassed) || !signal.isValid()) && m_secondReaders > 0
        && --m_secondReaders == 0)
        ++m_secondGeneration;
}

void ViewText::scheduleSecond()
{
    // Each call takes a new generation, and a job runs on only while its own is the newest, so two
    // chains never tick side by side. If job 5 waits while the last reader leaves (6) and a new
    // one arrives (7), job 5 finds 7 and stops.
    m_scheduler->schedule(std::chrono::seconds(1), this, [this, generation = ++m_secondGeneration] {
        if (generation != m_secondGeneration)
            return;
        // Scheduled before the signal, so that a handler that disconnects the last reader also
        // cancels this next job.
        scheduleSecond();
        Q_EMIT secondPassed();
    });
}

QString ViewText::homePath() const
{
    return m_homePath.value_or(QDir::homePath());
}

QString ViewText::elapsedText(double seconds) const
{
    // Rounded down, so a second shows once it is complete: 125.9 gives 125 and the text 2:05.
    const auto n = static_cast<qint64>(std::floor(seconds));
    return QString::asprintf("%lld:%02lld", n / 60, n % 60);
}

QString ViewText::sizeText(qint64 bytes) const
{
    if (bytes <= 0)
        return dash;
    return m_locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString ViewText::relativeTitle(const QDateTime& date, const QDateTime& now) const
{
    // The namespace is needed: without it the name would find this member, which hides the free
    // function.
    return ui::relativeTitle(date, now, m_locale);
}

// The absolute value treats dates ahead of now the same way: 3599 seconds in either direction
// gives true, 3600 gives false.
bool ViewText::agesBySecond(const QDateTime& date, const QDateTime& now) const
{
    // Below an hour the title counts seconds or minutes, and a minute's text turns at the half minute.
    return std::abs(date.secsTo(now)) < 3600;
}

QString ViewText::detailText(const QVariant& duration, qint64 size) const
{
    QStringList parts;
    if (const auto seconds = optionalSeconds(duration))
        parts << elapsedText(*seconds);
    // The size is added even when it is unknown: 65 seconds and 0 bytes give "1:05 · —".
    parts << sizeText(size);
    return parts.join(separator);
}

QString ViewText::spokenRecording(const QString& title, const QVariant& duration, qint64 size) const
{
    QStringList parts{ title };
    if (const auto seconds = optionalSeconds(duration))
        parts << elapsedText(*seconds);
    parts << sizeText(size);
    return parts.join(QStringLiteral(", "));
}

QString ViewText::fileTitle(const QUrl& url) const
{
    const QString name = url.fileName();
    // Only the last dot counts: "clip.tar.gz" becomes "clip.tar".
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot starts a hidden file's name, not an extension.
    return dot > 0 ? name.left(dot) : name;
}

QVariantMap ViewText::fileDragData(const QUrl& url) const
{
    if (!url.isLocalFile() || !QFileInfo::exists(url.toLocalFile()))
        return {};
    // The text/uri-list format ends each line with CR LF and expects the URL in its encoded form.
    return { { QStringLiteral("text/uri-list"), QString::fromUtf8(url.toEncoded() + "\r\n") } };
}

QString ViewText::recordCaption(Phase phase, qint64 fileSize) const
{
    switch (phase) {
    case Phase::idle:
        return WindowTexts::tr("Record  Ctrl+R");
    case Phase::recording:
        // Until the file has a size, the word stands in for the dash that sizeText() would give.
        return fileSize > 0 ? sizeText(fileSize) : WindowTexts::tr("Recording");
    case Phase::finishing:
        return WindowTexts::tr("Saving…");
    }
    return {};
}

QString ViewText::recordTooltip(Phase phase) const
{
    return phase == Phase::idle ? WindowTexts::tr("Start recording (Ctrl+R)")
                                : WindowTexts::tr("Stop recording (Ctrl+R)");
}

QString ViewText::recordElapsedText(Phase phase, double duration) const
{
    return elapsedText(phase == Phase::idle ? 0.0 : duration);
}

QString ViewText::recordCommandTitle(Phase phase) const
{
    return phase == Phase::recording ? WindowTexts::tr("Stop Recording") : WindowTexts::tr("Start Recording");
}

QString ViewText::savedToastTitle(bool studioConnected) const
{
    return studioConnected ? WindowTexts::tr("Saved and sent to the studio") : WindowTexts::tr("Saved");
}

QString ViewText::savedToastFacts(double duration, qint64 size) const
{
    return elapsedText(duration) + separator + sizeText(size);
}

QString ViewText::statusLine(Phase phase, double duration, bool captureRunning) const
{
    switch (phase) {
    case Phase::recording:
        return WindowTexts::tr("Recording · %1").arg(elapsedText(duration));
    case Phase::finishing:
        return WindowTexts::tr("Saving the recording…");
    case Phase::idle:
        break;
    }
    // The capture state counts only here, after recording and saving have had their own texts.
    return captureRunning ? WindowTexts::tr("Mirroring") : WindowTexts::tr("Waiting for a device");
}

QString ViewText::statusText(const QString& status) const
{
    // Latin-1 has no ellipsis character, so this text is compared as a UTF-16 literal.
    if (status == QStringLiteral("Looking for devices\u2026"))
        return WindowTexts::tr("Looking for devices…");
    if (status == QLatin1String("This device can't be mirrored"))
        return WindowTexts::tr("This device can't be mirrored");
    // Must be tried before the plain "Found " prefix below, which also matches "Found 3 devices"
    // and would take "3 devices" for a name.
    static const QRegularExpression several(QStringLiteral("^Found (\\d+) devices$"));
    // The number is passed as the count for %n, so a translation can choose its own plural form.
    if (const QRegularExpressionMatch match = several.match(status); match.hasMatch())
        return WindowTexts::tr("Found %n devices", nullptr, match.captured(1).toInt());
    static const QLatin1String failed("Couldn't start mirroring: ");
    // Only the reason after the prefix goes to failureText(), which returns a reason it does not
    // know unchanged.
    if (status.startsWith(failed))
        return WindowTexts::tr("Couldn't start mirroring: %1").arg(failureText(status.mid(failed.size())));
    static const QRegularExpression locked(QStringLiteral("^Unlock (.+) and allow USB debugging$"));
    if (const QRegularExpressionMatch match = locked.match(status); match.hasMatch()) {
        // Without a device name the whole sentence is translated as one, so a language can inflect
        // "the phone" as it needs.
        if (match.captured(1) == QLatin1String("the phone"))
            return WindowTexts::tr("Unlock the phone and allow USB debugging");
        return WindowTexts::tr("Unlock %1 and allow USB debugging").arg(match.captured(1));
    }
    static const QLatin1String found("Found ");
    if (status.startsWith(found))
        return WindowTexts::tr("Found %1").arg(status.mid(found.size()));
    static const QLatin1String mirroring("Mirroring ");
    if (status.startsWith(mirroring))
        return WindowTexts::tr("Mirroring %1").arg(status.mid(mirroring.size()));
    return status;
}

QString ViewText::deviceModelText(const QString& localizedName) const
{
    return localizedName.isEmpty() ? dash : localizedName;
}

QString ViewText::soundSourceText(const QString& soundSourceName) const
{
    return soundSourceName.isEmpty() ? WindowTexts::tr("None") : soundSourceName;
}

QString ViewText::screenSizeText(QSizeF frameSize) const
{
    if (frameSize.width() == 0 && frameSize.height() == 0)
        return dash;
    // The cast drops any fraction: 1170.8 by 2532 shows as 1170 × 2532.
    const auto width = static_cast<long long>(frameSize.width());
    const auto height = static_cast<long long>(frameSize.height());
    return QStringLiteral("%1 \u00d7 %2").arg(width).arg(height);
}

QString ViewText::refreshRateText(double refreshRate) const
{
    // Negated so that NaN, for which the comparison is false, also gives the empty text.
    if (!(refreshRate >= 1))
        return {};
    // The C locale keeps the decimal point in every language, and 'g' drops trailing zeros: 60.0
    // gives "60 Hz", 59.94 gives "59.94 Hz".
    return QLocale::c().toString(refreshRate, 'g', 15) + QStringLiteral(" Hz");
}

QString ViewText::displayPath(const QUrl& folder) const
{
    // Both paths are resolved, so a home folder that is itself a link still matches a folder given
    // by its real path.
    const QString path = resolvedPath(folder.toLocalFile());
    const QString home = resolvedPath(homePath());
    // Only whole path components count: /home/ann must not shorten /home/anna.
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    // Cutting only the home part keeps the slash: with /home/ann as home, /home/ann/Videos becomes
    // ~/Videos.
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QString ViewText::resetEntryTitle(const QUrl& defaultDirectory) const
{
    // Tidied first, because displayPath() leaves a folder that does not exist as written:
    // /home/ann/Videos/../Clips/ becomes /home/ann/Clips, which can then be shortened to ~/Clips.
    const QUrl folder = defaultDirectory.adjusted(QUrl::StripTrailingSlash | QUrl::NormalizePathSegments);
    return WindowTexts::tr("Use %1").arg(displayPath(folder));
}

} // namespace pixmoth::ui
