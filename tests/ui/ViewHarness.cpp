/*
 * Shows inline QML in a real window and steers it with synthetic mouse events and time that moves
 * only when told. The constructor imports the module first, then gives its singletons the manual
 * clock, scheduler, locale and recording desktop, so that content created by load() finds them in
 * place. Failures are added to the running test rather than thrown, and lookups work on the root
 * that load() stored.
 */
#include "ViewHarness.h"

#include "ui/DesktopServices.h"
#include "ui/ViewText.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// Names the statically linked plugin so that the linker keeps it and the QML import can find it.
Q_IMPORT_QML_PLUGIN(PixmothMirrorPlugin)

namespace pixmoth::test {

namespace {

// The type id can be looked up only once the module has been imported in this process. The engine
// owns the instance; null means the test has already been failed.
template <typename T> T* singleton(QQmlEngine& engine, const char* name)
{
    auto* instance = engine.singletonInstance<T*>(qmlTypeId("PixmothMirror", 1, 0, name));
    if (!instance)
        ADD_FAILURE() << "no singleton " << name;
    return instance;
}

} // namespace

ViewHarness::ViewHarness()
{
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setColor(QColor(17, 17, 17));
    // The module registers its types when it is first imported.
    QQmlComponent importer(view.engine());
    importer.setData("import PixmothMirror\nimport QtQml\nQtObject {}", QUrl(QStringLiteral("qrc:/tests/Import.qml")));
    std::unique_ptr<QObject> imported(importer.create());
    if (!imported)
        ADD_FAILURE() << importer.errorString().toStdString();
    auto* text = singleton<ui::ViewText>(*view.engine(), "ViewText");
    if (text) {
        text->setScheduler(scheduler);
        text->setClock(clock);
        text->setLocale(QLocale(QStringLiteral("en_US")));
    }
    if (auto* services = singleton<ui::DesktopServices>(*view.engine(), "Desktop"))
        services->setBackend(desktop);
}

QQuickItem* ViewHarness::load(const QByteArray& qml, const QVariantMap& initialProperties)
{
    QQmlComponent component(view.engine());
    component.setData(qml, QUrl(QStringLiteral("qrc:/tests/Inline.qml")));
    if (!component.isReady()) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    // The initial properties are set before bindings are first evaluated, so required properties
    // can be given this way.
    QObject* object = component.createWithInitialProperties(initialProperties);
    if (!object) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    root = qobject_cast<QQuickItem*>(object);
    if (!root) {
        ADD_FAILURE() << "not an item";
        delete object;
        return nullptr;
    }
    // Two parents for two jobs: the object parent makes the view delete the item, and the visual
    // parent puts it on screen.
    root->setParent(&view);
    root->setParentItem(view.contentItem());
    // An item without a size still gets a window of 1x1, as an empty one could not be exposed.
    view.resize(qMax(1, int(root->width())), qMax(1, int(root->height())));
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        ADD_FAILURE() << "window not exposed";
    return root;
}

QQuickItem* ViewHarness::find(const char* objectName) const
{
    // Searches below the root only: the root's own objectName is not found. Null before a
    // successful load().
    return root ? root->findChild<QQuickItem*>(QString::fromLatin1(objectName)) : nullptr;
}

QObject* ViewHarness::findObject(const char* objectName) const
{
    return root ? root->findChild<QObject*>(QString::fromLatin1(objectName)) : nullptr;
}

QPoint ViewHarness::centreOf(const QQuickItem* item) const
{
    // The item must not be null, so a test checks the result of find() first.
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void ViewHarness::hover(QPoint position)
{
    // A move to where the pointer already is would be dropped.
    QTest::mouseMove(&view, position + QPoint(1, 1));
    QTest::mouseMove(&view, position);
    QCoreApplication::processEvents();
}

void ViewHarness::click(QPoint position, Qt::MouseButton button)
{
    QTest::mouseClick(&view, button, Qt::NoModifier, position);
    QCoreApplication::processEvents();
}

void ViewHarness::setNow(const QDateTime& now)
{
    clock->set(now);
    if (auto* text = singleton<ui::ViewText>(*view.engine(), "ViewText"))
        text->setClock(clock);
}

void ViewHarness::passTime(std::chrono::milliseconds span)
{
    using namespace std::chrono_literals;
    // A span of 2.5 s runs as 1 s, 1 s and 0.5 s. The clock moves before the scheduler, so a job
    // that falls due in a step reads the time at that step's end.
    while (span > 0ms) {
        const auto step = std::min(span, std::chrono::milliseconds(1s));
        clock->advance(double(step.count()) / 1000.0);
        scheduler->advance(step);
        span -= step;
    }
    QCoreApplication::processEvents();
}

} // namespace pixmoth::test
