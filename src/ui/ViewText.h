#pragma once

// RecordingEngine.h needs CaptureManager complete.
#include "capture/CaptureManager.h"
#include "recording/RecordingEngine.h"

#include <QDateTime>
#include <QLocale>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

namespace pixmoth::ui {

// Whole seconds as minutes and two-digit seconds ("62:05"); minutes are not carried into hours.
QString elapsedText(double seconds);
// A byte count in decimal file-size units ("1.2 MB"); "—" for 0 or less.
QString sizeText(qint64 bytes, const QLocale& locale = QLocale());
// A recording's length and size joined with " · "; only the size while the length is unknown.
QString detailText(std::optional<double> duration, qint64 size, const QLocale& locale = QLocale());
// A recording as a screen reader names it: its title, length and size, joined with ", ".
QString spokenRecording(
    const QString& title, std::optional<double> duration, qint64 size, const QLocale& locale = QLocale());
// The file name without its extension, as the tooltip of a recording.
QString fileTitle(const QUrl& url);
// What a dragged recording offers: its URL as text/uri-list, nothing when the file is gone.
QVariantMap fileDragData(const QUrl& url);

// The record controls, by engine state.
QString recordCaption(recording::RecordingEngine::Phase phase, qint64 fileSize, const QLocale& locale = QLocale());
QString recordTooltip(recording::RecordingEngine::Phase phase);
bool recordButtonEnabled(recording::RecordingEngine::Phase phase);
bool recordButtonShowsStop(recording::RecordingEngine::Phase phase);
// The time shown beside the button: 0 while idle, whatever the last recording lasted.
double recordElapsedSeconds(recording::RecordingEngine::Phase phase, double duration);

// The saved toast.
QString savedToastTitle(bool studioConnected);
QString savedToastFacts(double duration, qint64 size, const QLocale& locale = QLocale());

// The window: status line, device and studio cards, folder footer and the Recording menu.
QString statusLine(recording::RecordingEngine::Phase phase, double duration, bool captureRunning);
// The status line turns red only while recording, not while finishing.
bool statusLineInRed(recording::RecordingEngine::Phase phase);

// The capture manager's status in the window's language; the manager itself speaks English,
// as its diagnostics do. Texts it does not know stay as they are.
QString statusText(const QString& status);

// Device card values; the refresh row exists only for a known rate.
QString deviceModelText(const QString& localizedName);
// The device card's "Sound": the paired source's name, "None" without one.
QString soundSourceText(const QString& soundSourceName);
// "Record Sound" can be chosen while a device with sound is mirrored.
bool recordSoundCommandEnabled(bool captureRunning, const QString& soundSourceName);
QString screenSizeText(QSizeF frameSize);
std::optional<QString> refreshRateText(double refreshRate);

// Whether the studio card names the connected host (it does when it is not the studio's own).
bool showsStudioHost(const QString& host, const QUrl& studioURL);

// The folder as the footer shows it: links resolved, the home folder shortened to "~".
QString displayPath(const QUrl& folder, const QString& homePath);

// The folder menu's way back: "Use " and the default folder as the footer would show it.
QString resetEntryTitle(const QUrl& defaultDirectory, const QString& homePath);
// It makes sense only while another folder is in use.
bool resetEntryEnabled(const QUrl& saveDirectory, const QUrl& defaultDirectory);

// The live screen's recording look lasts while a recording runs and while it is being finished.
bool liveScreenRecording(recording::RecordingEngine::Phase phase);

// Item 1 of the Recording menu.
QString recordCommandTitle(recording::RecordingEngine::Phase phase);
bool recordCommandEnabled(recording::RecordingEngine::Phase phase, bool captureRunning);

} // namespace pixmoth::ui
