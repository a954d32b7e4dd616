/*
 * Puts the view-text functions of this namespace behind one object, filling in what callers should
 * not have to supply: the locale, the home directory and the studio address. It also says when
 * time-dependent texts go stale: `nowChanged` follows the minute ticker, and `secondPassed` comes
 * from a chain of one-second jobs that runs only while that signal has listeners. Replacing the
 * clock or the scheduler restarts the timing that depends on it.
 */
#include "ui/TextFormat.h"

#include "core/AppInfo.h"
#include "ui/MinuteTicker.h"
#include "ui/RelativeDate.h"
#include "ui/ViewText.h"

#include <QDir>
#include <QMetaMethod>
#include <cstdlib>

namespace pixmoth::ui {

namespace {

// Keeps an unknown duration apart from a zero one: an invalid, null or non-numeric value gives
// nullopt, while 0 stays 0.
std::optional<double> optionalSeconds(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    return ok ? std::optional<double>(seconds) : std::nullopt;
}

} // namespace

// The ticker is built from `m_clock` and `m_scheduler`, so both must be declared ahead of
// `m_ticker` to be initialised first.
TextFormat::TextFormat(QObject* parent)
    : QObject(parent)
    , m_ticker(std::make_unique<MinuteTicker>(m_clock, m_scheduler))
{
    connect(m_ticker.get(), &MinuteTicker::ticked, this, &TextFormat::nowChanged);
}

// Defined where MinuteTicker is a complete type, which the unique_ptr needs to delete it.
TextFormat::~TextFormat() = default;

void TextFormat::setClock(std::shared_ptr<const core::Clock> clock)
{
    m_clock = std::move(clock);
    m_ticker->restart(m_clock, m_scheduler);
    // Announced at once, because the new clock may tell another time and the next tick can be a
    // while off.
    Q_EMIT nowChanged();
}

void TextFormat::setScheduler(std::shared_ptr<core::JobScheduler> scheduler)
{
    m_scheduler = std::move(scheduler);
    m_ticker->restart(m_clock, m_scheduler);
    // The chain starts over on the new scheduler; the job left on the old one carries an outdated
    // generation and does nothing when it runs.
    if (m_secondReaders > 0)
        scheduleSecond();
}

// Counts listeners of `secondPassed`. Only the step from 0 to 1 starts the chain; a second
// listener shares it.
void TextFormat::connectNotify(const QMetaMethod& signal)
{
    if (signal == QMetaMethod::fromSignal(&TextFormat::secondPassed) && ++m_secondReaders == 1)
        scheduleSecond();
}

// When the last listener leaves, the pending job is not cancelled; the raised generation makes it
// return without effect. The count never drops below 0.
void TextFormat::disconnectNotify(const QMetaMethod& signal)
{
    // An invalid method stands for a disconnect of everything.
    if ((signal == QMetaMethod::fromSignal(&TextFormat::secondPassed) || !signal.isValid()) && m_secondReaders > 0
        && --m_secondReaders == 0)
        ++m_secondGeneration;
}

// Each call outdates the job before it, so at most one chain is live. If job 4 is pending and this
// runs again, the new job carries 5, and job 4 finds 5 in the member and stops.
void TextFormat::scheduleSecond()
{
    m_scheduler->schedule(std::chrono::seconds(1), this, [this, generation = ++m_secondGeneration] {
        if (generation != m_secondGeneration)
            return;
        // The next job is scheduled before the signal, so a handler that disconnects the last
        // listener outdates it too. The other way round, the chain would go on with nobody
        // listening.
        scheduleSecond();
        Q_EMIT secondPassed();
    });
}

QString TextFormat::elapsedText(double seconds) const
{
    // The `ui::` is needed: inside the class the plain name finds this method, which would call
    // itself. The same holds for the other forwarders that share a name with their function.
    return ui::elapsedText(seconds);
}

QString TextFormat::sizeText(qint64 bytes) const
{
    return ui::sizeText(bytes, m_locale);
}

// `now` comes from the caller, not from `m_clock`, so the title ages only when the caller asks
// again with a later time.
QString TextFormat::relativeTitle(const QDateTime& date, const QDateTime& now) const
{
    return ui::relativeTitle(date, now, m_locale);
}

// Dates ahead of `now` count like past ones: 3599 seconds either way gives true, 3600 gives false.
bool TextFormat::agesBySecond(const QDateTime& date, const QDateTime& now) const
{
    // Below an hour the title counts seconds or minutes, and a minute's text turns at the half minute.
    return std::abs(date.secsTo(now)) < 3600;
}

QString TextFormat::spokenRecording(const QString& title, const QVariant& duration, qint64 size) const
{
    return ui::spokenRecording(title, optionalSeconds(duration), size, m_locale);
}

// The duration is a variant so that a caller can pass an undefined or null value when it is not
// known.
QString TextFormat::detailText(const QVariant& duration, qint64 size) const
{
    return ui::detailText(optionalSeconds(duration), size, m_locale);
}

QString TextFormat::fileTitle(const QUrl& url) const
{
    return ui::fileTitle(url);
}

QVariantMap TextFormat::fileDragData(const QUrl& url) const
{
    return ui::fileDragData(url);
}

QString TextFormat::recordCaption(Phase phase, qint64 fileSize) const
{
    return ui::recordCaption(phase, fileSize, m_locale);
}

QString TextFormat::recordTooltip(Phase phase) const
{
    return ui::recordTooltip(phase);
}

bool TextFormat::recordButtonEnabled(Phase phase) const
{
    return ui::recordButtonEnabled(phase);
}

bool TextFormat::recordButtonShowsStop(Phase phase) const
{
    return ui::recordButtonShowsStop(phase);
}

double TextFormat::recordElapsedSeconds(Phase phase, double duration) const
{
    return ui::recordElapsedSeconds(phase, duration);
}

QString TextFormat::savedToastTitle(bool studioConnected) const
{
    return ui::savedToastTitle(studioConnected);
}

QString TextFormat::savedToastFacts(double duration, qint64 size) const
{
    return ui::savedToastFacts(duration, size, m_locale);
}

QString TextFormat::statusLine(Phase phase, double duration, bool captureRunning) const
{
    return ui::statusLine(phase, duration, captureRunning);
}

bool TextFormat::statusLineInRed(Phase phase) const
{
    return ui::statusLineInRed(phase);
}

QString TextFormat::statusText(const QString& status) const
{
    return ui::statusText(status);
}

QString TextFormat::deviceModel(const QString& localizedName) const
{
    return ui::deviceModelText(localizedName);
}

QString TextFormat::soundSource(const QString& soundSourceName) const
{
    return ui::soundSourceText(soundSourceName);
}

bool TextFormat::recordSoundCommandEnabled(bool captureRunning, const QString& soundSourceName) const
{
    return ui::recordSoundCommandEnabled(captureRunning, soundSourceName);
}

QString TextFormat::screenSize(QSizeF frameSize) const
{
    return ui::screenSizeText(frameSize);
}

// True exactly when `refreshRateText` yields a text, so it separates a rate without one from the
// empty string `refreshRate` returns then.
bool TextFormat::showsRefreshRate(double refreshRate) const
{
    return ui::refreshRateText(refreshRate).has_value();
}

QString TextFormat::refreshRate(double refreshRate) const
{
    return ui::refreshRateText(refreshRate).value_or(QString());
}

bool TextFormat::showsStudioHost(const QString& host) const
{
    // The host is judged against the address the application itself reports, so callers pass only
    // the host.
    return ui::showsStudioHost(host, core::studioURL());
}

QString TextFormat::displayPath(const QUrl& folder) const
{
    // The home directory is looked up on every call and passed on, here and in `resetEntryTitle`,
    // so neither relies on a stored path.
    return ui::displayPath(folder, QDir::homePath());
}

QString TextFormat::resetEntryTitle(const QUrl& defaultDirectory) const
{
    return ui::resetEntryTitle(defaultDirectory, QDir::homePath());
}

bool TextFormat::resetEntryEnabled(const QUrl& saveDirectory, const QUrl& defaultDirectory) const
{
    return ui::resetEntryEnabled(saveDirectory, defaultDirectory);
}

bool TextFormat::liveScreenRecording(Phase phase) const
{
    return ui::liveScreenRecording(phase);
}

QString TextFormat::recordCommandTitle(Phase phase) const
{
    return ui::recordCommandTitle(phase);
}

// Takes the capture state besides the phase, unlike `recordButtonEnabled`, so the command and the
// button are decided by separate rules.
bool TextFormat::recordCommandEnabled(Phase phase, bool captureRunning) const
{
    return ui::recordCommandEnabled(phase, captureRunning);
}

} // namespace pixmoth::ui
