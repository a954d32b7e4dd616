#pragma once

#include <QSizeF>
#include <QString>
#include <QUrl>
#include <optional>

// The window's texts and enabled rules, free of any view so they can be checked alone.
namespace pixmoth::ui {

// The recording engine's phase as the header's status line sees it.
enum class RecorderPhase { recording, idle, finishing };

QString statusLine(RecorderPhase phase, double duration, bool captureRunning);
// The status line turns red only while recording, not while finishing.
bool statusLineInRed(RecorderPhase phase);

// Device card values; the refresh row exists only for a known rate.
QString deviceModelText(const QString& localizedName);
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
bool liveScreenRecording(RecorderPhase phase);

// Item 1 of the Recording menu.
QString recordCommandTitle(RecorderPhase phase);
bool recordCommandEnabled(RecorderPhase phase, bool captureRunning);

} // namespace pixmoth::ui
