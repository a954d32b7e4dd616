#pragma once

// RecordingEngine.h needs CaptureManager complete.
#include "capture/CaptureManager.h"
#include "recording/RecordingEngine.h"

#include <QDateTime>
#include <QLocale>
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
// The file name without its extension, as the tooltip of a recording.
QString fileTitle(const QUrl& url);
// What a dragged recording offers: its URL as text/uri-list, nothing when the file is gone.
QVariantMap fileDragData(const QUrl& url);

// The record controls, by engine state.
QString recordCaption(RecordingEngine::Phase phase, qint64 fileSize, const QLocale& locale = QLocale());
QString recordTooltip(RecordingEngine::Phase phase);
bool recordButtonEnabled(RecordingEngine::Phase phase);
bool recordButtonShowsStop(RecordingEngine::Phase phase);
// The time shown beside the button: 0 while idle, whatever the last recording lasted.
double recordElapsedSeconds(RecordingEngine::Phase phase, double duration);

// The saved toast.
QString savedToastTitle(bool studioConnected);
QString savedToastFacts(double duration, qint64 size, const QLocale& locale = QLocale());

} // namespace pixmoth::ui
