#pragma once

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace pixmoth {

// The window's rules for QML. Views pass the model values they show, so their bindings follow them.
class WindowTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // `phase` is a RecordingEngine.state value.
    Q_INVOKABLE QString statusLine(int phase, double duration, bool captureRunning) const;
    Q_INVOKABLE bool statusLineInRed(int phase) const;
    Q_INVOKABLE QString deviceModel(const QString& localizedName) const;
    Q_INVOKABLE QString screenSize(QSizeF frameSize) const;
    Q_INVOKABLE bool showsRefreshRate(double refreshRate) const;
    Q_INVOKABLE QString refreshRate(double refreshRate) const;
    Q_INVOKABLE bool showsStudioHost(const QString& host) const;
    Q_INVOKABLE QString displayPath(const QUrl& folder) const;
    Q_INVOKABLE QString resetEntryTitle(const QUrl& defaultDirectory) const;
    Q_INVOKABLE bool resetEntryEnabled(const QUrl& saveDirectory, const QUrl& defaultDirectory) const;
    Q_INVOKABLE bool liveScreenRecording(int phase) const;
    Q_INVOKABLE QString recordCommandTitle(int phase) const;
    Q_INVOKABLE bool recordCommandEnabled(int phase, bool captureRunning) const;
};

} // namespace pixmoth
