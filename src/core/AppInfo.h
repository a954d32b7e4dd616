#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

namespace pixmoth::core {

// The studio's web address, a build setting.
QUrl studioURL();
// The project's web address, a build setting.
QUrl homepageURL();
// The two registrable domains whose pages may call the local service, lower-cased, in order.
QStringList studioDomains();
// The application's short version string, from the project version.
QString applicationVersion();

// The same constants for QML.
class AppInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUrl studioURL READ studio CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QUrl homepage READ homepage CONSTANT)

public:
    using QObject::QObject;
    QUrl studio() const { return studioURL(); }
    QString version() const { return applicationVersion(); }
    QUrl homepage() const { return homepageURL(); }
};

} // namespace pixmoth::core
