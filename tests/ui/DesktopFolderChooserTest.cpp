/*
 * Opens the desktop's folder chooser from the save folder's footer in a real X window and operates
 * it with key presses. showFooter creates the chooser and hands it to the QML footer together with
 * the engine; chooseFolder then calls the footer's method, as a test's first action. XDisplay
 * finds the resulting window by its title, while signal spies and the engine's save directory show
 * the outcome. Where no module can be loaded, the QML dialog has to open instead.
 */
#include "ui/DesktopFolderChooser.h"

#include "support/RecordingTest.h"
#include "ui/ViewHarness.h"
#include "ui/XDisplay.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <optional>

namespace pixmoth::test {
namespace {

using namespace std::chrono_literals;

// The window is looked up by this text, so it has to match the title the chooser is given.
const QString chooserTitle = QStringLiteral("Choose where Pixmoth Mirror saves recordings");

// The save folder's footer in a real X window, with the desktop's chooser from the built module
// (or from where a test says it is).
class DesktopFolderChooserTest : public RecordingTest {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (the suite runs under xvfb-run)";
        // As the app starts: one application on the accessibility bus, and GTK's settings in
        // memory (a test run has no session bus for the desktop's store).
        qputenv("NO_AT_BRIDGE", "1");
        qputenv("GSETTINGS_BACKEND", "memory");
        // The default save folder has to exist for the chooser to have a folder to start in.
        ASSERT_TRUE(QDir().mkpath(home.defaultFolder()));
        engine = makeEngine();
    }

    void TearDown() override
    {
        // The footer's items refer to the chooser and the engine by plain pointers, so they go
        // first. Left to the members' own destruction, the chooser would go before the harness.
        delete harness.root;
        // Cleared so that the harness is not left with a pointer to a deleted item.
        harness.root = nullptr;
        chooser.reset();
        RecordingTest::TearDown();
    }

    void showFooter(const QStringList& modulePaths = { QStringLiteral(PIXMOTH_FOLDER_CHOOSER_MODULE) })
    {
        // Made before the QML is loaded, which receives its address. emplace destroys an earlier
        // chooser, so items that point to one have to be deleted first.
        chooser.emplace(harness.view, modulePaths);
        footer = harness.load("import PixmothMirror\nFolderFooter { width: 280 }",
            { { QStringLiteral("recorder"), QVariant::fromValue(engine.get()) },
                { QStringLiteral("folderChooser"), QVariant::fromValue(&*chooser) } });
        ASSERT_TRUE(footer);
    }

    // Called by name, so renaming the QML function shows up only here, when the test runs.
    void chooseFolder() { ASSERT_TRUE(QMetaObject::invokeMethod(footer, "chooseFolder")); }

    // The chooser's window once it is mapped, checked to be over ours.
    std::optional<quint64> chooserWindow()
    {
        // The long limit leaves time for the module to load on first use.
        const auto found = display.findWindow(chooserTitle, 30s);
        EXPECT_TRUE(found) << display.lastError().toStdString();
        // The function returns a value, which rules out ASSERT_ macros; callers assert on the
        // empty optional instead.
        if (!found)
            return found;
        EXPECT_NE(*found, quint64(harness.view.winId()));
        // Being transient for our window is what keeps the chooser above it under a window
        // manager.
        EXPECT_EQ(display.transientFor(*found), quint64(harness.view.winId())) << display.lastError().toStdString();
        return found;
    }

    bool chooserGone()
    {
        // A limit of 0 ms makes each lookup a single try, and the outer wait repeats it for up to
        // ten seconds.
        return waitUntil([&] { return !display.findWindow(chooserTitle, 0ms); }, 10s);
    }

    ViewHarness harness;
    XDisplay display;
    std::optional<ui::DesktopFolderChooser> chooser;
    QQuickItem* footer = nullptr;
};

TEST_F(DesktopFolderChooserTest, EscapeChangesNothingAndAFolderTypedInIsTheNewSaveFolder)
{
    const QString other = home.filePath(QStringLiteral("Takes"));
    ASSERT_TRUE(QDir().mkpath(other));
    showFooter();
    const QUrl before = engine->saveDirectory();
    // The spies attach to the chooser that showFooter has just made, so they have to come after
    // it.
    QSignalSpy accepted(&*chooser, &ui::DesktopFolderChooser::accepted);
    QSignalSpy rejected(&*chooser, &ui::DesktopFolderChooser::rejected);

    chooseFolder();
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_EQ(chooser->currentFolder(), before);
    const auto first = chooserWindow();
    ASSERT_TRUE(first);
    // Key presses go to the window that has the focus, so without this Escape could miss the
    // chooser.
    ASSERT_TRUE(display.focus(*first)) << display.lastError().toStdString();
    ASSERT_TRUE(display.pressKeys(QStringLiteral("Escape")));
    ASSERT_TRUE(waitUntil([&] { return rejected.size() == 1; }));
    EXPECT_TRUE(chooserGone());
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_TRUE(accepted.isEmpty());
    // Converted to std::string so that gtest prints readable addresses when they differ.
    EXPECT_EQ(engine->saveDirectory().toString().toStdString(), before.toString().toStdString());

    // Again, from the module already loaded: the location field takes the folder, Return chooses it.
    chooseFolder();
    const auto second = chooserWindow();
    ASSERT_TRUE(second);
    ASSERT_TRUE(display.chooseInFileChooser(*second, other)) << display.lastError().toStdString();
    ASSERT_TRUE(waitUntil([&] { return accepted.size() == 1; }, 30s));
    // The signal's first argument is the folder without a closing slash, ending in "Takes", while
    // the engine's value below ends in "Takes/".
    EXPECT_EQ(
        accepted.front().front().toUrl().toString().toStdString(), QUrl::fromLocalFile(other).toString().toStdString());
    // The engine keeps folders with a closing slash.
    EXPECT_EQ(
        engine->saveDirectory().toString().toStdString(), QUrl::fromLocalFile(other + u'/').toString().toStdString());
    // Still the one from Escape: accepting a folder must not also count as a rejection.
    EXPECT_EQ(rejected.size(), 1);
    EXPECT_TRUE(chooserGone());
}

TEST_F(DesktopFolderChooserTest, GoingAwayClosesTheChooser)
{
    showFooter();
    chooseFolder();
    ASSERT_TRUE(chooserWindow());
    // Destroyed while its window is open. TearDown's own reset() then finds an empty optional and
    // does nothing.
    chooser.reset();
    EXPECT_TRUE(chooserGone());
}

TEST_F(DesktopFolderChooserTest, WithoutAModuleTheWindowsOwnChooserOpensAndTheReasonIsSaidOnce)
{
    const QString notALibrary = home.filePath(QStringLiteral("pixmoth-folder-chooser.so"));
    QFile file(notALibrary);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a library\n");
    file.close();
    struct Case {
        const char* name;
        QStringList modulePaths;
        QString reasonNames;
    };
    // The second case lists two paths that both fail, and the reported reason has to name the last
    // one.
    const Case cases[] = {
        { "missing", { home.filePath(QStringLiteral("lib/none.so")) }, QStringLiteral("lib/none.so") },
        { "not a library", { home.filePath(QStringLiteral("lib/none.so")), notALibrary }, notALibrary },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts before the chooser exists, so that whatever it prints from its creation on is
        // captured.
        StdoutCapture errors(stderr);
        showFooter(c.modulePaths);
        QSignalSpy unavailable(&*chooser, &ui::DesktopFolderChooser::unavailable);
        QObject* dialog = harness.findObject("folderDialog");
        ASSERT_TRUE(dialog);
        // The harness makes its items before it puts them in its window; the app makes the
        // footer inside the window, where the dialog finds it by itself.
        dialog->setProperty("parentWindow", QVariant::fromValue<QWindow*>(&harness.view));
        // The second round shows that the fallback opens again while the signal and the message
        // stay at one each.
        for (int round = 0; round < 2; ++round) {
            chooseFolder();
            EXPECT_TRUE(waitUntil([&] { return dialog->property("visible").toBool(); }));
            EXPECT_FALSE(chooser->isAvailable());
            EXPECT_FALSE(chooser->isVisible());
            QMetaObject::invokeMethod(dialog, "close");
            EXPECT_TRUE(waitUntil([&] { return !dialog->property("visible").toBool(); }));
        }
        EXPECT_EQ(unavailable.size(), 1);
        const QStringList lines = errors.take().split(u'\n', Qt::SkipEmptyParts);
        // Exactly one line is allowed, so unrelated output on stderr fails the test as well.
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines.front().contains(QLatin1String("folder chooser cannot be shown")))
            << lines.front().toStdString();
        EXPECT_TRUE(lines.front().contains(c.reasonNames)) << lines.front().toStdString();
        EXPECT_FALSE(display.findWindow(chooserTitle, 0ms));
        // The same order as in TearDown, so that the next case can put a new chooser and footer in
        // place.
        delete harness.root;
        harness.root = nullptr;
        chooser.reset();
    }
}

} // namespace
} // namespace pixmoth::test
