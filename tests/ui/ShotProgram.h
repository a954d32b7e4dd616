#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace pixmoth::test {

// Runs a program that draws views in an X window (the display the test runs under) at a scale
// factor, its errors on the test's own; its exit code, or -1 when it crashed or took over a minute.
inline int runShotProgram(const QString& program, const QStringList& arguments, int scale)
{
    QProcess shot;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    shot.setProcessEnvironment(environment);
    shot.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    shot.start(program, arguments);
    if (!shot.waitForFinished(60'000) || shot.exitStatus() != QProcess::NormalExit)
        return -1;
    return shot.exitCode();
}

} // namespace pixmoth::test
