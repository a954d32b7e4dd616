#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <string>

namespace pixmoth::test {

// A home of its own for one test: HOME and the XDG folders point into a temporary folder
// for the test's lifetime.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    Q_DISABLE_COPY_MOVE(TemporaryHome)

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    QString defaultFolder() const { return m_dir.filePath(QStringLiteral("Videos/Pixmoth Mirror")); }

private:
    QTemporaryDir m_dir;
    std::map<std::string, QByteArray> m_saved;
    std::map<std::string, bool> m_wasSet;
};

} // namespace pixmoth::test
