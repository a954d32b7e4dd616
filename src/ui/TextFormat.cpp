#include "ui/TextFormat.h"

#include "ui/MinuteTicker.h"
#include "ui/RelativeDate.h"
#include "ui/ViewText.h"

namespace pixmoth::ui {

namespace {

RecordingEngine::Phase toPhase(int phase)
{
    switch (phase) {
    case int(RecordingEngine::Phase::recording):
        return RecordingEngine::Phase::recording;
    case int(RecordingEngine::Phase::finishing):
        return RecordingEngine::Phase::finishing;
    default:
        return RecordingEngine::Phase::idle;
    }
}

std::optional<double> optionalSeconds(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    return ok ? std::optional<double>(seconds) : std::nullopt;
}

} // namespace

TextFormat::TextFormat(QObject* parent)
    : QObject(parent)
    , m_ticker(std::make_unique<MinuteTicker>(m_clock, m_scheduler))
{
    connect(m_ticker.get(), &MinuteTicker::ticked, this, &TextFormat::nowChanged);
}

TextFormat::~TextFormat() = default;

void TextFormat::setClock(std::shared_ptr<const Clock> clock)
{
    m_clock = std::move(clock);
    m_ticker->restart(m_clock, m_scheduler);
    Q_EMIT nowChanged();
}

void TextFormat::setScheduler(std::shared_ptr<JobScheduler> scheduler)
{
    m_scheduler = std::move(scheduler);
    m_ticker->restart(m_clock, m_scheduler);
}

QString TextFormat::elapsedText(double seconds) const
{
    return ui::elapsedText(seconds);
}

QString TextFormat::sizeText(qint64 bytes) const
{
    return ui::sizeText(bytes, m_locale);
}

QString TextFormat::relativeTitle(const QDateTime& date, const QDateTime& now) const
{
    return ui::relativeTitle(date, now, m_locale);
}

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

QString TextFormat::recordCaption(int phase, qint64 fileSize) const
{
    return ui::recordCaption(toPhase(phase), fileSize, m_locale);
}

QString TextFormat::recordTooltip(int phase) const
{
    return ui::recordTooltip(toPhase(phase));
}

bool TextFormat::recordButtonEnabled(int phase) const
{
    return ui::recordButtonEnabled(toPhase(phase));
}

bool TextFormat::recordButtonShowsStop(int phase) const
{
    return ui::recordButtonShowsStop(toPhase(phase));
}

double TextFormat::recordElapsedSeconds(int phase, double duration) const
{
    return ui::recordElapsedSeconds(toPhase(phase), duration);
}

QString TextFormat::savedToastTitle(bool studioConnected) const
{
    return ui::savedToastTitle(studioConnected);
}

QString TextFormat::savedToastFacts(double duration, qint64 size) const
{
    return ui::savedToastFacts(duration, size, m_locale);
}

} // namespace pixmoth::ui
