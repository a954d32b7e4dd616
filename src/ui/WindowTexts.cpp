/*
 * Gives QML access to the free functions of WindowRules. Each method forwards its arguments, after
 * turning a phase number into the enum and filling in the home path or studio URL where the rule
 * needs one. No values are kept between calls, so a binding has to pass in whatever it should
 * react to.
 */
#include "ui/WindowTexts.h"

#include "core/AppInfo.h"
#include "ui/WindowRules.h"

#include <QDir>

namespace pixmoth {

namespace {

using ui::RecorderPhase;

// Matches by number, so RecorderPhase must keep the order of the values QML passes: 0 is
// recording, 1 idle, 2 finishing. Any other number, such as 7, falls back to idle instead of
// becoming an invalid enum value.
RecorderPhase toPhase(int phase)
{
    switch (phase) {
    case int(RecorderPhase::recording):
        return RecorderPhase::recording;
    case int(RecorderPhase::finishing):
        return RecorderPhase::finishing;
    default:
        return RecorderPhase::idle;
    }
}

} // namespace

QString WindowTexts::statusLine(int phase, double duration, bool captureRunning) const
{
    return ui::statusLine(toPhase(phase), duration, captureRunning);
}

bool WindowTexts::statusLineInRed(int phase) const
{
    return ui::statusLineInRed(toPhase(phase));
}

QString WindowTexts::deviceModel(const QString& localizedName) const
{
    return ui::deviceModelText(localizedName);
}

QString WindowTexts::screenSize(QSizeF frameSize) const
{
    return ui::screenSizeText(frameSize);
}

bool WindowTexts::showsRefreshRate(double refreshRate) const
{
    // Asks the same rule as refreshRate(), so the row and its text cannot disagree: 0.5 gives
    // false here and an empty string there.
    return ui::refreshRateText(refreshRate).has_value();
}

QString WindowTexts::refreshRate(double refreshRate) const
{
    return ui::refreshRateText(refreshRate).value_or(QString());
}

bool WindowTexts::showsStudioHost(const QString& host) const
{
    return ui::showsStudioHost(host, studioURL());
}

QString WindowTexts::displayPath(const QUrl& folder) const
{
    // The home path is read at each call, and the rule itself stays testable with any home.
    return ui::displayPath(folder, QDir::homePath());
}

QString WindowTexts::resetEntryTitle(const QUrl& defaultDirectory) const
{
    return ui::resetEntryTitle(defaultDirectory, QDir::homePath());
}

bool WindowTexts::resetEntryEnabled(const QUrl& saveDirectory, const QUrl& defaultDirectory) const
{
    return ui::resetEntryEnabled(saveDirectory, defaultDirectory);
}

bool WindowTexts::liveScreenRecording(int phase) const
{
    return ui::liveScreenRecording(toPhase(phase));
}

QString WindowTexts::recordCommandTitle(int phase) const
{
    return ui::recordCommandTitle(toPhase(phase));
}

bool WindowTexts::recordCommandEnabled(int phase, bool captureRunning) const
{
    return ui::recordCommandEnabled(toPhase(phase), captureRunning);
}

} // namespace pixmoth
