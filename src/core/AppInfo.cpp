/*
 * Hands out the build settings as Qt types, decoded as UTF-8.
 */
#include "core/AppInfo.h"

#include "core/BuildSettings.h"

namespace pixmoth::core {

QUrl studioURL()
{
    // Built on the first call and kept; later calls return a copy.
    static const QUrl url(QString::fromUtf8(build::studioURL));
    return url;
}

QUrl homepageURL()
{
    return QUrl(QString::fromUtf8(build::homepageURL));
}

QStringList studioDomains()
{
    return { QString::fromUtf8(build::studioDomain).toLower(), QString::fromUtf8(build::studioExtraDomain).toLower() };
}

QString applicationVersion()
{
    return QString::fromUtf8(build::version);
}

} // namespace pixmoth::core
