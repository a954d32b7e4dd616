#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace pixmoth::ui {

// One recording of the sidebar's list as a screen reader sees it: a list item, named and
// described in QML through `Accessible`, whose actions open, reveal and trash the file. The
// keyboard asks for the same three through the signals, so every way in does the same.
class RecordingListEntry : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The list's current entry; it carries the keyboard focus while the list has it.
    Q_PROPERTY(bool current READ isCurrent WRITE setCurrent NOTIFY currentChanged)

public:
    // The actions' names, as screen readers call them; the titles shown are translated.
    static QStringList actionNames();
    static QString actionTitle(const QString& name);

    explicit RecordingListEntry(QQuickItem* parent = nullptr);

    bool isCurrent() const { return m_current; }
    void setCurrent(bool current);

    // Runs one of actionNames(); false for any other name.
    bool trigger(const QString& name);

Q_SIGNALS:
    void currentChanged();
    void openRequested();
    void revealRequested();
    void trashRequested();

private:
    bool m_current = false;
};

} // namespace pixmoth::ui
