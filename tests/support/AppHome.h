#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace pixmoth::test {

// A fresh home for runs of the built app, shared by the app-level tests and the benches: HOME,
// the XDG config, data, cache and runtime folders and TMPDIR, all inside one temporary folder that
// goes with this object.
class AppHome {
public:
    AppHome();

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    // The system's environment with those variables pointing into this home.
    QProcessEnvironment environment() const;

private:
    QTemporaryDir m_dir;
};

} // namespace pixmoth::test
