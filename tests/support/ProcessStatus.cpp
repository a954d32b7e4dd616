/*
 * Reads one number from a process's /proc status text.
 */
#include "support/ProcessStatus.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace pixmoth::test {

qint64 processStatusKiB(qint64 pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // With the colon, a field matches only its whole name; "VmRSS:  1234 kB" gives 1234.
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace pixmoth::test
