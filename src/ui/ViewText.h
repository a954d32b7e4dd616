#pragma once

#include "core/Clock.h"
#include "core/JobScheduler.h"
// RecordingEngine.h needs CaptureManager complete.
#include "capture/CaptureManager.h"
#include "recording/RecordingEngine.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace pixmoth::ui {

class MinuteTicker;

// The texts of the window and its views, in the window's language. Views pass the model values
// they show, so their bindings follow them; what is enabled or shown is the models' business.
class ViewText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The current time; it announces a change at each turn of the minute, so bindings that pass
    // it to relativeTitle() age. The minute's timer starts with the first binding that reads it.
    Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged)
    // The same time announced every second, for dates that agesBySecond(); the timer behind it
    // runs only while a binding reads it.
    Q_PROPERTY(QDateTime nowEachSecond READ now NOTIFY secondPassed)

public:
    using Phase = recording::RecordingEngine::Phase;

    explicit ViewText(QObject* parent = nullptr);
    ~ViewText() override;

    // Tests fix the time, the timer, the language and the home folder.
    void setClock(std::shared_ptr<const core::Clock> clock);
    void setScheduler(std::shared_ptr<core::JobScheduler> scheduler);
    void setLocale(const QLocale& locale) { m_locale = locale; }
    void setHomePath(const QString& homePath) { m_homePath = homePath; }

    QDateTime now() const { return m_clock->now(); }

    // Whole seconds as minutes and two-digit seconds ("62:05"); minutes are not carried into hours.
    Q_INVOKABLE QString elapsedText(double seconds) const;
    // A byte count in decimal file-size units ("1.2 MB"); "—" for 0 or less.
    Q_INVOKABLE QString sizeText(qint64 bytes) const;

    // The recordings list.
    Q_INVOKABLE QString relativeTitle(const QDateTime& date, const QDateTime& now) const;
    // Whether the relative title of a date can change from one second to the next.
    Q_INVOKABLE bool agesBySecond(const QDateTime& date, const QDateTime& now) const;
    // A recording's length and size joined with " · "; only the size while the length is unknown.
    // duration: seconds, or undefined/null while unknown.
    Q_INVOKABLE QString detailText(const QVariant& duration, qint64 size) const;
    // A recording as a screen reader names it: its title, length and size, joined with ", ".
    Q_INVOKABLE QString spokenRecording(const QString& title, const QVariant& duration, qint64 size) const;
    Q_INVOKABLE QString fileName(const QUrl& url) const { return url.fileName(); }
    // The file name without its extension, as the tooltip of a recording.
    Q_INVOKABLE QString fileTitle(const QUrl& url) const;
    // What a dragged recording offers: its URL as text/uri-list, nothing when the file is gone.
    Q_INVOKABLE QVariantMap fileDragData(const QUrl& url) const;

    // The record controls, by engine state.
    Q_INVOKABLE QString recordCaption(Phase phase, qint64 fileSize) const;
    Q_INVOKABLE QString recordTooltip(Phase phase) const;
    // The time shown beside the button: 0:00 while idle, whatever the last recording lasted.
    Q_INVOKABLE QString recordElapsedText(Phase phase, double duration) const;
    // Item 1 of the Recording menu, and the record button's name.
    Q_INVOKABLE QString recordCommandTitle(Phase phase) const;

    // The saved toast and the notice of a saved recording.
    Q_INVOKABLE QString savedToastTitle(bool studioConnected) const;
    Q_INVOKABLE QString savedToastFacts(double duration, qint64 size) const;

    // The status line under the window's title.
    Q_INVOKABLE QString statusLine(Phase phase, double duration, bool captureRunning) const;
    // The capture manager's status in the window's language; the manager itself speaks English,
    // as its diagnostics do. Texts it does not know stay as they are.
    Q_INVOKABLE QString statusText(const QString& status) const;

    // Device card values.
    Q_INVOKABLE QString deviceModelText(const QString& localizedName) const;
    // The device card's "Sound": the paired source's name, "None" without one.
    Q_INVOKABLE QString soundSourceText(const QString& soundSourceName) const;
    Q_INVOKABLE QString screenSizeText(QSizeF frameSize) const;
    // Empty for a rate that is not known.
    Q_INVOKABLE QString refreshRateText(double refreshRate) const;

    // The folder as the footer shows it: links resolved, the home folder shortened to "~".
    Q_INVOKABLE QString displayPath(const QUrl& folder) const;
    // The folder menu's way back: "Use " and the default folder as the footer would show it.
    Q_INVOKABLE QString resetEntryTitle(const QUrl& defaultDirectory) const;

Q_SIGNALS:
    void nowChanged();
    void secondPassed();

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    void scheduleSecond();
    QString homePath() const;

    std::shared_ptr<const core::Clock> m_clock = core::systemClock();
    std::shared_ptr<core::JobScheduler> m_scheduler = core::mainThreadScheduler();
    std::unique_ptr<MinuteTicker> m_ticker;
    QLocale m_locale;
    std::optional<QString> m_homePath;
    int m_secondReaders = 0;
    quint64 m_secondGeneration = 0;
};

} // namespace pixmoth::ui
