#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace pixmoth::ui {

// Alt pressed and released on its own asks for the menu bar, as desktop menu bars do; Alt held
// for a shortcut (Alt+F) or with a click does not.
class MenuBarKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* target READ target WRITE setTarget NOTIFY targetChanged)

public:
    using QObject::QObject;
    ~MenuBarKeys() override { setTarget(nullptr); }

    QQuickWindow* target() const { return m_window; }
    void setTarget(QQuickWindow* window);

Q_SIGNALS:
    void targetChanged();
    void altTapped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickWindow> m_window;
    bool m_altAlone = false;
};

} // namespace pixmoth::ui
