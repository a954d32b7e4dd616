#pragma once

#include "core/Clock.h"
// RecordingEngine.h needs CaptureManager complete.
#include "capture/CaptureManager.h"
#include "core/JobScheduler.h"
#include "recording/RecordingEngine.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QSizeF>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace pixmoth::ui {

class MinuteTicker;

// The texts and enabled rules of the window and its views, for QML. Views pass the model values
// they show, so their bindings follow them.
class TextFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The current time; it announces a change at each turn of the minute, so bindings that pass
    // it to relativeTitle() age.
    Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged)
    // The same time announced every second, for dates that agesBySecond(); the timer behind it
    // runs only while a binding reads it.
    Q_PROPERTY(QDateTime nowEachSecond READ now NOTIFY secondPassed)

public:
    explicit TextFormat(QObject* parent = nullptr);
    ~TextFormat() override;

    // Tests fix the time, the timer and the language.
    void setClock(std::shared_ptr<const core::Clock> clock);
    void setScheduler(std::shared_ptr<core::JobScheduler> scheduler);
    void setLocale(const QLocale& locale) { m_locale = locale; }

    QDateTime now() const { return m_clock->now(); }

    Q_INVOKABLE QString elapsedText(double seconds) const;
    Q_INVOKABLE QString sizeText(qint64 bytes) const;
    Q_INVOKABLE QString relativeTitle(const QDateTime& date, const QDateTime& now) const;
    // Whether the relative title of a date can change from one second to the next.
    Q_INVOKABLE bool agesBySecond(const QDateTime& date, const QDateTime& now) const;
    // How a screen reader names a recording: "<relative date>, <length>, <size>".
    Q_INVOKABLE QString spokenRecording(const QString& title, const QVariant& duration, qint64 size) const;
    Q_INVOKABLE QString fileName(const QUrl& url) const { return url.fileName(); }
    // duration: seconds, or undefined/null while unknown.
    Q_INVOKABLE QString detailText(const QVariant& duration, qint64 size) const;
    Q_INVOKABLE QString fileTitle(const QUrl& url) const;
    Q_INVOKABLE QVariantMap fileDragData(const QUrl& url) const;

    using Phase = recording::RecordingEngine::Phase;
    Q_INVOKABLE QString recordCaption(Phase phase, qint64 fileSize) const;
    Q_INVOKABLE QString recordTooltip(Phase phase) const;
    Q_INVOKABLE bool recordButtonEnabled(Phase phase) const;
    Q_INVOKABLE bool recordButtonShowsStop(Phase phase) const;
    Q_INVOKABLE double recordElapsedSeconds(Phase phase, double duration) const;

    Q_INVOKABLE QString savedToastTitle(bool studioConnected) const;
    Q_INVOKABLE QString savedToastFacts(double duration, qint64 size) const;

    Q_INVOKABLE QString statusLine(Phase phase, double duration, bool captureRunning) const;
    Q_INVOKABLE bool statusLineInRed(Phase phase) const;
    Q_INVOKABLE QString statusText(const QString& status) const;
    Q_INVOKABLE QString deviceModel(const QString& localizedName) const;
    Q_INVOKABLE QString soundSource(const QString& soundSourceName) const;
    Q_INVOKABLE bool recordSoundCommandEnabled(bool captureRunning, const QString& soundSourceName) const;
    Q_INVOKABLE QString screenSize(QSizeF frameSize) const;
    Q_INVOKABLE bool showsRefreshRate(double refreshRate) const;
    Q_INVOKABLE QString refreshRate(double refreshRate) const;
    Q_INVOKABLE bool showsStudioHost(const QString& host) const;
    Q_INVOKABLE QString displayPath(const QUrl& folder) const;
    Q_INVOKABLE QString resetEntryTitle(const QUrl& defaultDirectory) const;
    Q_INVOKABLE bool resetEntryEnabled(const QUrl& saveDirectory, const QUrl& defaultDirectory) const;
    Q_INVOKABLE bool liveScreenRecording(Phase phase) const;
    Q_INVOKABLE QString recordCommandTitle(Phase phase) const;
    Q_INVOKABLE bool recordCommandEnabled(Phase phase, bool captureRunning) const;

Q_SIGNALS:
    void nowChanged();
    void secondPassed();

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    void scheduleSecond();

    std::shared_ptr<const core::Clock> m_clock = core::systemClock();
    std::shared_ptr<core::JobScheduler> m_scheduler = core::mainThreadScheduler();
    std::unique_ptr<MinuteTicker> m_ticker;
    QLocale m_locale;
    int m_secondReaders = 0;
    quint64 m_secondGeneration = 0;
};

} // namespace pixmoth::ui
