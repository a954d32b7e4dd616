#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <utility>

namespace pixmoth::core {

// Sets an environment variable for the object's lifetime; what was there before (a value, or
// nothing) comes back when it goes. The environment is the process's: set it where no other
// thread reads it meanwhile, or where they only read it.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(QByteArray name, const QByteArray& value)
        : m_name(std::move(name))
        , m_wasSet(qEnvironmentVariableIsSet(m_name.constData()))
        , m_previous(qgetenv(m_name.constData()))
    {
        qputenv(m_name.constData(), value);
    }

    ~ScopedEnvironmentVariable()
    {
        if (m_wasSet)
            qputenv(m_name.constData(), m_previous);
        else
            qunsetenv(m_name.constData());
    }

    Q_DISABLE_COPY_MOVE(ScopedEnvironmentVariable)

private:
    QByteArray m_name;
    bool m_wasSet;
    QByteArray m_previous;
};

} // namespace pixmoth::core
