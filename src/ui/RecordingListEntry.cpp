/*
 * Gives each recording row in a Qt Quick list its own accessibility object, so that assistive
 * tools can read the row and run its actions. The first entry constructed installs a factory,
 * through which Qt gets an adapter when it asks about an entry. The adapter stores no state: name,
 * place, selection and actions are read from the live item on each query. Actions travel the other
 * way, from the adapter into the entry's trigger(), which turns a name into a signal and does no
 * work on the recording itself.
 */
#include "ui/RecordingListEntry.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QCoreApplication>
#include <QQuickWindow>

namespace pixmoth::ui {

namespace {

// These names are identifiers compared exactly and stay the same in every language; actionTitle()
// supplies the translated text.
const QString openAction = QStringLiteral("Open");
const QString revealAction = QStringLiteral("Show in Folder");
const QString trashAction = QStringLiteral("Move to Trash");

// The object QML's `Accessible` attaches to an item; without it Qt Quick skips the item.
QObject* accessibleAttached(const QObject* item)
{
    // Only direct children are searched, and the class is matched by its name as a string, so no
    // private Qt header is needed.
    for (QObject* child : item->children()) {
        if (child->inherits("QQuickAccessibleAttached"))
            return child;
    }
    return nullptr;
}

class EntryAccessible : public QAccessibleObject, public QAccessibleActionInterface {
public:
    explicit EntryAccessible(RecordingListEntry* entry)
        : QAccessibleObject(entry)
    {
    }

    RecordingListEntry* entry() const { return static_cast<RecordingListEntry*>(object()); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the action interface is the second base class, so its address differs
        // from that of the object, and a void* carries no type to correct it later.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QWindow* window() const override { return entry()->window(); }

    // The nearest item above that screen readers see, or the window, as Qt Quick's own items do.
    QAccessibleInterface* parent() const override
    {
        QQuickWindow* window = entry()->window();
        const QQuickItem* content = window ? window->contentItem() : nullptr;
        for (QQuickItem* item = entry()->parentItem(); item; item = item->parentItem()) {
            // Reaching the content item or the topmost item means nothing in between was
            // accessible, so the window becomes the parent. A row inside a plain Item inside an
            // accessible list skips the Item and reports the list.
            if (item == content || !item->parentItem())
                return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
            if (accessibleAttached(item))
                return QAccessible::queryAccessibleInterface(item);
        }
        return nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text kind) const override
    {
        // Both texts come from what QML set on the attached object; an entry without one has an
        // empty name and description.
        const QObject* attached = accessibleAttached(entry());
        if (!attached)
            return {};
        switch (kind) {
        case QAccessible::Name:
            return attached->property("name").toString();
        case QAccessible::Description:
            return attached->property("description").toString();
        default:
            return {};
        }
    }

    QRect rect() const override
    {
        const QQuickItem* item = entry();
        const QQuickWindow* window = item->window();
        if (!window)
            return {};
        // Mapping the whole rectangle, not just its corner, carries any scaling by parent items
        // into the reported size.
        const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return QRect(window->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
    }

    QAccessible::State state() const override
    {
        const RecordingListEntry* item = entry();
        QAccessible::State state;
        state.focusable = true;
        state.focused = item->hasActiveFocus();
        state.selectable = true;
        state.selected = item->isCurrent();
        state.invisible = !item->isVisible();
        state.offscreen = !item->isVisible() || !item->window();
        return state;
    }

    QStringList actionNames() const override { return RecordingListEntry::actionNames(); }
    QString localizedActionName(const QString& name) const override { return RecordingListEntry::actionTitle(name); }
    QString localizedActionDescription(const QString& name) const override
    {
        return RecordingListEntry::actionTitle(name);
    }
    void doAction(const QString& name) override { entry()->trigger(name); }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        // These only tell the user which keys exist; no key is handled here. Revealing has none,
        // so its list is empty.
        if (name == openAction)
            return { QStringLiteral("Return") };
        if (name == trashAction)
            return { QStringLiteral("Delete") };
        return {};
    }
};

QAccessibleInterface* entryAccessible(const QString&, QObject* object)
{
    // Null for other objects lets Qt go on to its remaining factories.
    if (auto* entry = qobject_cast<RecordingListEntry*>(object))
        return new EntryAccessible(entry);
    return nullptr;
}

} // namespace

QStringList RecordingListEntry::actionNames()
{
    return { openAction, revealAction, trashAction };
}

QString RecordingListEntry::actionTitle(const QString& name)
{
    // The literals are repeated here because Qt's translation tools collect source texts from
    // literal arguments, not from the constants.
    if (name == openAction)
        return QCoreApplication::translate("RecordingRow", "Open");
    if (name == revealAction)
        return QCoreApplication::translate("RecordingRow", "Show in Folder");
    if (name == trashAction)
        return QCoreApplication::translate("RecordingRow", "Move to Trash");
    return {};
}

RecordingListEntry::RecordingListEntry(QQuickItem* parent)
    : QQuickItem(parent)
{
    // Qt asks the factories for each object it meets; ours answers only for entries.
    static const bool factoryInstalled = [] {
        // As the initialiser of a function-level static this runs once, however many entries are
        // made.
        QAccessible::installFactory(&entryAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
}

void RecordingListEntry::setCurrent(bool current)
{
    if (current == m_current)
        return;
    m_current = current;
    Q_EMIT currentChanged();
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        // The event's state marks which flags changed, not their new values: selected is true here
        // on deselection too. Listeners read the value from state(), so m_current has to be
        // updated before the event goes out.
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

bool RecordingListEntry::trigger(const QString& name)
{
    // An unknown name emits nothing and returns false.
    if (name == openAction)
        Q_EMIT openRequested();
    else if (name == revealAction)
        Q_EMIT revealRequested();
    else if (name == trashAction)
        Q_EMIT trashRequested();
    else
        return false;
    return true;
}

} // namespace pixmoth::ui
