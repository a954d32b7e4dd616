#include "ui/MenuBarKeys.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

namespace pixmoth::ui {

void MenuBarKeys::setTarget(QQuickWindow* window)
{
    if (m_window == window)
        return;
    // Watched at the application: a key that triggers a shortcut never reaches the window, and
    // Alt+R must not count as Alt alone.
    if (m_window)
        QCoreApplication::instance()->removeEventFilter(this);
    m_window = window;
    if (m_window)
        QCoreApplication::instance()->installEventFilter(this);
    m_altAlone = false;
    Q_EMIT targetChanged();
}

bool MenuBarKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_window || QGuiApplication::focusWindow() != m_window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Some platforms count Alt among the modifiers of its own press, some do not.
        if (key->key() != Qt::Key_Alt) {
            m_altAlone = false;
            break;
        }
        m_altAlone = key->key() == Qt::Key_Alt && (key->modifiers() & ~Qt::AltModifier) == Qt::NoModifier
            && !key->isAutoRepeat();
        break;
    }
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Alt && m_altAlone && !key->isAutoRepeat()) {
            m_altAlone = false;
            Q_EMIT altTapped();
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::FocusOut:
        m_altAlone = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace pixmoth::ui
