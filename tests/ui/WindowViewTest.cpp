/*
 * Runs the application's main window from its QML against scripted capture devices and checks what
 * a user would see, click and reach by keyboard. A test first calls withDevices, which builds the
 * capture manager and the recording engine, and then showWindow, which hands both to Main.qml
 * together with the library and the studio link. After that it acts through the window or the
 * models and reads items back by object name. Changes arrive through the event loop, so checks
 * that depend on them poll with waitUntil. Requests to open or reveal something are read from the
 * harness's recorded desktop calls.
 */
#include "core/AppInfo.h"
#include "library/RecordingsLibrary.h"
#include "library/StudioLink.h"
#include "library/ThumbnailImageProvider.h"
#include "support/RecordingTest.h"
#include "ui/Theme.h"
#include "ui/ViewHarness.h"
#include "ui/XDisplay.h"

#include <QAccessible>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QMap>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace pixmoth::test {
namespace {

namespace palette = ui::palette;
using namespace std::chrono_literals;

// The whole window content, offscreen, over the real models with the scripted capture layer.
class WindowViewTest : public RecordingTest {
protected:
    // The folder has to exist and the thumbnail provider has to be on the QML engine before a
    // window loads, since showWindow creates its component on that same engine. A failed assertion
    // here makes GoogleTest skip the test body.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(home.defaultFolder()));
        library::ThumbnailImageProvider::install(*harness.view.engine(), &library);
    }

    void TearDown() override
    {
        // The window holds plain pointers to the capture manager and the engine, so it goes before
        // the base class takes anything down. The other way round, its bindings could still read
        // objects that are already gone.
        window.reset();
        RecordingTest::TearDown();
    }

    // Devices whose sound source is named in `sounds` (by device name) have one.
    void withDevices(const QStringList& names, const QMap<QString, QString>& sounds = {})
    {
        // The lower-cased name serves as the device's ID: "Tablet" gets "tablet", which is what
        // tests pass to selectDeviceByID and compare with selectedDeviceID.
        std::vector<capture::CaptureDevicePtr> devices;
        for (const QString& name : names) {
            auto device = makeScriptedDevice(name.toLower(), name);
            // A name that is not in the map yields an empty string here, which stands for a device
            // without sound.
            device->setSoundSourceName(sounds.value(name));
            device->setActiveFormat(
                { capture::FormatDescription{ capture::MediaType::video, 390, 844 }, { { 1, 30 } } });
            devices.push_back(device);
            // Keyed by the same ID as the device above and with the same 390 by 844 size, so the
            // port and the device's active format agree.
            layer->setPortFormats(
                name.toLower(), { capture::FormatDescription{ capture::MediaType::video, 390, 844 } });
        }
        layer->setVideoDevices(devices);
        // Created only after the layer has its devices. The wait below then covers the manager's
        // own choice of a first device, which no test makes for it.
        capture = std::make_unique<capture::CaptureManager>(layer);
        // With no devices nothing can become selected, and the wait would only run into its
        // timeout.
        if (!names.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return capture->hasSelectedDevice(); }));
        }
        // The engine comes after the manager because it is given a plain pointer to it; the
        // fixture keeps ownership of both.
        engine = makeEngine();
        engine->setCaptureManager(capture.get());
    }

    // The application's window, as the app shows it.
    void showWindow()
    {
        QQmlComponent component(harness.view.engine(), QUrl(QStringLiteral("qrc:/PixmothMirror/Main.qml")));
        // Passing the models as initial properties sets them before the bindings are first
        // evaluated, so the QML never runs with them unset.
        QObject* object
            = component.createWithInitialProperties({ { QStringLiteral("capture"), QVariant::fromValue(capture.get()) },
                { QStringLiteral("recorder"), QVariant::fromValue(engine.get()) },
                { QStringLiteral("library"), QVariant::fromValue(&library) },
                { QStringLiteral("studio"), QVariant::fromValue(&studio) } });
        // The cast gives null both when creation failed and when the root is not a window; the
        // component's error text then goes into the failure message. On a repeated call the new
        // window already exists when the old one is destroyed here.
        window.reset(qobject_cast<QQuickWindow*>(object));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        // Keys, clicks and grabs need a window that is really on the display, so the helper
        // returns only once it is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QQuickItem* find(const char* objectName) const
    {
        // Searches the whole object tree below the window and gives null when there is no such
        // item. Menu and dialog objects are not items, so tests look those up as plain QObject
        // instead.
        return window->findChild<QQuickItem*>(QString::fromLatin1(objectName));
    }

    QString text(const char* objectName) const
    {
        // A missing item reads as "<missing statusLine>", for example, so a comparison fails with
        // a readable message rather than on a null pointer.
        const QQuickItem* item = find(objectName);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(objectName);
    }

    bool shows(const char* objectName) const
    {
        // isVisible is the effective state: an item under a hidden parent counts as hidden too. An
        // item that does not exist gives the same false as one that is hidden. Opacity plays no
        // part.
        const QQuickItem* item = find(objectName);
        return item && item->isVisible();
    }

    // The window over these devices, mirroring the first.
    bool showMirroring(const QStringList& devices)
    {
        // The devices come first because showWindow passes on the manager and engine that
        // withDevices creates.
        withDevices(devices);
        showWindow();
        return mirroring();
    }

    bool mirroring()
    {
        // The capture can be running before the QML has caught up, so all the conditions are
        // polled together: the card and the live stage are there and the empty stage has gone.
        return waitUntil(
            [&] { return capture->isRunning() && shows("deviceCard") && shows("liveStage") && !shows("emptyStage"); });
    }

    QImage picture(const QString& name)
    {
        // Grabbing renders the current frame, so a picture taken during an animation shows it half
        // way. The saved copy is for people to look at; only callers that use the returned image
        // check pixels.
        const QImage image = window->grabWindow();
        saveArtifact(image, name);
        return image;
    }

    // Saves one short recording and waits for its row.
    void saveRecording()
    {
        // Counted beforehand so that the helper also works when there are rows already: with two
        // rows it waits for the third.
        const int rows = library.count();
        ASSERT_FALSE(recordTake(4096).isEmpty());
        ASSERT_TRUE(waitUntil([&] { return library.count() == rows + 1; }));
        // File names count seconds: the next recording gets its own.
        clock->advance(2);
    }

    // The item with the keyboard's focus, or the nearest above it with a name.
    QString focusName() const
    {
        // Focus often sits on an unnamed inner item, so the walk goes up through the parents to
        // the first one that can be named. Recording rows are recognised by their class instead
        // and come back as "row:" plus their tooltip text, which lets tests tell one row from
        // another.
        QQuickItem* focused = window->activeFocusItem();
        while (focused && focused->objectName().isEmpty() && !focused->inherits("pixmoth::ui::RecordingListEntry"))
            focused = focused->parentItem();
        if (!focused)
            return QStringLiteral("<none>");
        return focused->inherits("pixmoth::ui::RecordingListEntry") ? QStringLiteral("row:") + focused->property("toolTipText").toString()
                                                                   : focused->objectName();
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The events are processed straight away so that focus moves and queued handlers have run
        // before the caller looks at the result.
        QTest::keyClick(window.get(), key, modifiers);
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the window, declared last, goes before the models
    // it points to and before the harness whose QML engine it was created on. Keep it last.
    library::RecordingsLibrary library;
    library::StudioLink studio;
    ViewHarness harness;
    std::unique_ptr<QQuickWindow> window;
};

// The state without any device: the sidebar and the stage show their placeholders, and the
// controls that need a device are absent rather than disabled.
TEST_F(WindowViewTest, NothingConnected)
{
    withDevices({});
    showWindow();
    EXPECT_EQ(text("statusLine"), QStringLiteral("Waiting for a device"));
    EXPECT_TRUE(shows("nothingConnected"));
    EXPECT_FALSE(shows("deviceCard"));
    EXPECT_FALSE(shows("devicePicker"));
    EXPECT_TRUE(shows("noRecordings"));
    EXPECT_TRUE(shows("emptyStage"));
    EXPECT_FALSE(shows("liveStage"));
    EXPECT_EQ(text("folderPath"), QStringLiteral("~/Videos/Pixmoth Mirror"));

    const QImage image = picture(QStringLiteral("window-view-nothing-connected"));
    // One sample in the sidebar and one in the main area, each at a spot where only the background
    // is drawn. A layout change that puts something at these coordinates breaks the test without
    // the colours being wrong.
    EXPECT_TRUE(near(image.pixel(140, 700), palette::sidebarBackground));
    EXPECT_TRUE(near(image.pixel(600, 740), palette::windowBackground));
}

TEST_F(WindowViewTest, AServiceProblemIsReadInTheStudioSection)
{
    withDevices({});
    showWindow();
    EXPECT_FALSE(shows("studioServiceProblem"));
    const QString problem = QStringLiteral(
        "Pixmoth Studio may not reach the app: it cannot listen on [::1]:7777 (Address already in use).");
    // Set while the window is already open, so this also proves that the section follows a later
    // change and does not just read the value once at start.
    studio.setServiceProblem(problem);
    EXPECT_TRUE(waitUntil([&] { return shows("studioServiceProblem"); }));
    EXPECT_EQ(text("studioServiceProblem"), problem);
    // Wrapped inside the sidebar, not cut off at its edge.
    const QQuickItem* item = find("studioServiceProblem");
    ASSERT_NE(item, nullptr);
    // At least two lines shows that the text wrapped, and the width limit below shows that it
    // wrapped within its parent. Either check alone could pass with text running past the edge.
    EXPECT_GE(item->property("lineCount").toInt(), 2);
    EXPECT_LE(item->width(), item->parentItem()->width());
    picture(QStringLiteral("window-view-service-problem"));
}

// A single device leaves nothing to choose, so the card appears without the picker. The two-device
// test below covers the other side.
TEST_F(WindowViewTest, OneDeviceIsMirroredWithoutAPicker)
{
    ASSERT_TRUE(showMirroring({ QStringLiteral("Phone") }));
    EXPECT_EQ(text("statusLine"), QStringLiteral("Mirroring"));
    EXPECT_FALSE(shows("devicePicker"));
    EXPECT_FALSE(shows("nothingConnected"));
    ASSERT_TRUE(waitUntil([&] { return shows("liveStage") && !shows("emptyStage"); }));
    picture(QStringLiteral("window-view-mirroring"));
}

TEST_F(WindowViewTest, PickerListsTheDevicesAndSwitchesMirroring)
{
    ASSERT_TRUE(showMirroring({ QStringLiteral("Phone"), QStringLiteral("Tablet") }));
    QQuickItem* picker = find("devicePicker");
    ASSERT_TRUE(picker && picker->isVisible());
    EXPECT_EQ(picker->property("count").toInt(), 2);
    EXPECT_EQ(picker->property("currentText").toString(), QStringLiteral("Phone"));

    // Setting currentIndex from code does not emit activated, which a combo box keeps for choices
    // made by the user. The index is set first and the signal sent by hand, so a handler sees the
    // same state as after a real choice.
    picker->setProperty("currentIndex", 1);
    QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 1));
    ASSERT_TRUE(waitUntil([&] { return capture->statusMessage() == QStringLiteral("Mirroring Tablet"); }));
    EXPECT_EQ(capture->selectedDeviceID(), QStringLiteral("tablet"));
    picture(QStringLiteral("window-view-two-devices"));
}

TEST_F(WindowViewTest, RecordingTurnsTheStatusLineRedAndSavingShowsTheToastAndTheRow)
{
    ASSERT_TRUE(showMirroring({ QStringLiteral("Phone") }));
    ASSERT_TRUE(engine->start().ok());
    // Only the start of the time is compared, so 0:00 and 0:07 both match and a slow run does not
    // fail on the exact second.
    EXPECT_TRUE(text("statusLine").startsWith(QStringLiteral("Recording \u00b7 0:0")));
    EXPECT_EQ(find("statusLine")->property("color").value<QColor>(), palette::recordRed);
    picture(QStringLiteral("window-view-recording"));

    ASSERT_FALSE(finishTake(4096).isEmpty());
    EXPECT_EQ(text("statusLine"), QStringLiteral("Mirroring"));
    EXPECT_EQ(find("statusLine")->property("color").value<QColor>(), palette::secondaryText);
    ASSERT_TRUE(waitUntil([&] { return shows("savedToast"); }));
    EXPECT_FALSE(shows("noRecordings"));
    // A Repeater is itself a child item of the parent it fills, hence two children for one row.
    EXPECT_EQ(find("recordingRows")->childItems().size(), 2) << "one row and its repeater";
    // The condition is never true, so this is a plain 600 ms pause that keeps the event loop
    // running. Its result is ignored on purpose; it gives the toast time to settle before the
    // picture.
    waitUntil([] { return false; }, 600ms);
    picture(QStringLiteral("window-view-saved"));
}

TEST_F(WindowViewTest, TheSavedToastRevealsTheNewFile)
{
    ASSERT_TRUE(showMirroring({ QStringLiteral("Phone") }));
    ASSERT_TRUE(engine->start().ok());
    ASSERT_FALSE(finishTake(4096).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return shows("savedToast"); }));
    QQuickItem* button = find("toastRevealButton");
    ASSERT_TRUE(button);
    // Clicked where it stands once it has risen into place.
    waitUntil([] { return false; }, 800ms);
    // The click is sent in window coordinates, so the button's centre is mapped from its own.
    // Mapping it before the pause above would give a point the button has since left.
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre);
    QCoreApplication::processEvents();
    // Checked first because back() on an empty list is undefined; the assertion ends the test
    // before that.
    ASSERT_FALSE(harness.desktop->calls.empty());
    EXPECT_EQ(
        harness.desktop->calls.back(), (RecordingDesktop::Call{ QStringLiteral("reveal"), engine->lastFinishedURL() }));
}

TEST_F(WindowViewTest, FolderMenuOffersTheDefaultOnlyAwayFromIt)
{
    withDevices({});
    showWindow();
    // The entry can be found and read without opening the menu it belongs to.
    QObject* reset = window->findChild<QObject*>(QStringLiteral("resetFolderEntry"));
    ASSERT_TRUE(reset);
    EXPECT_FALSE(reset->property("enabled").toBool());
    // The entry and the footer name the same folder.
    EXPECT_EQ(reset->property("text").toString(), QStringLiteral("Use ~/Videos/Pixmoth Mirror"));
    EXPECT_EQ(text("folderPath"), QStringLiteral("~/Videos/Pixmoth Mirror"));

    // Directly under the test's home folder, so the footer is expected to shorten it to "~/Takes".
    // The engine is told of it while the window is open, and both the entry and the footer have to
    // follow.
    const QString other = home.filePath(QStringLiteral("Takes"));
    ASSERT_TRUE(QDir().mkpath(other));
    engine->setSaveDirectory(QUrl::fromLocalFile(other));
    EXPECT_TRUE(reset->property("enabled").toBool());
    EXPECT_EQ(text("folderPath"), QStringLiteral("~/Takes"));

    // Sending the signal runs the entry's handler as a click would, without the menu having to be
    // open. Being back at the default then disables the entry again.
    QMetaObject::invokeMethod(reset, "triggered");
    EXPECT_EQ(engine->saveDirectory(), engine->defaultSaveDirectory());
    EXPECT_FALSE(reset->property("enabled").toBool());
}

TEST_F(WindowViewTest, StudioCardNamesOnlyAForeignHost)
{
    withDevices({});
    showWindow();
    EXPECT_TRUE(shows("openStudioButton"));
    studio.markSeen(QStringLiteral("http://localhost:5173"));
    EXPECT_FALSE(shows("openStudioButton"));
    EXPECT_TRUE(shows("studioHost"));
    EXPECT_EQ(text("studioHost"), QStringLiteral("localhost"));
    studio.markSeen(core::studioURL().toString());
    EXPECT_FALSE(shows("studioHost"));
}

// Each entry of a menu as its title, "-" for a separator.
QStringList entries(QObject* menu)
{
    QStringList titles;
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem* item = nullptr;
        // itemAt is reached by name through the meta-object, and the item comes back through the
        // return argument, which stays null if the call fails. A separator has no text property,
        // so its title is empty and becomes "-".
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
        const QString title = item ? item->property("text").toString() : QString();
        titles << (title.isEmpty() ? QStringLiteral("-") : title);
    }
    return titles;
}

// Follows one recording from start to idle through the keyboard shortcut alone, checking at each
// phase that the menu command's title and enabled state agree with the engine. The entry lists are
// compared whole, so an added command fails here until it is listed.
TEST_F(WindowViewTest, MenusOfferRecordingCommandsAndNoNewWindow)
{
    withDevices({ QStringLiteral("Phone") });
    showWindow();
    QObject* file = window->findChild<QObject*>(QStringLiteral("fileMenu"));
    QObject* recording = window->findChild<QObject*>(QStringLiteral("recordingMenu"));
    ASSERT_TRUE(file && recording);
    EXPECT_EQ(entries(file), QStringList{ QStringLiteral("Quit") });
    EXPECT_EQ(entries(recording),
        (QStringList{ QStringLiteral("Start Recording"), QStringLiteral("Record Sound"), QStringLiteral("-"),
            QStringLiteral("Show Recordings in Folder"), QStringLiteral("Open Pixmoth Studio") }));

    QObject* record = window->findChild<QObject*>(QStringLiteral("recordCommand"));
    ASSERT_TRUE(record);
    ASSERT_TRUE(mirroring());
    EXPECT_TRUE(record->property("enabled").toBool());

    // The keys work with the menus closed.
    window->requestActivate();
    // Shortcuts fire only in the active window; without this wait the first key press could be
    // lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(engine->phase(), recording::RecordingEngine::Phase::recording);
    EXPECT_EQ(record->property("text").toString(), QStringLiteral("Stop Recording"));
    // Gives the take some content before it is stopped.
    output().appendToFile(100);
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    // The scripted output ends the file only when told to, which holds the engine in this phase
    // long enough to look at it. The title is already back to "Start Recording" while the command
    // is still disabled.
    EXPECT_EQ(engine->phase(), recording::RecordingEngine::Phase::finishing);
    EXPECT_EQ(record->property("text").toString(), QStringLiteral("Start Recording"));
    EXPECT_FALSE(record->property("enabled").toBool());
    // A third press while the file is being finished does nothing.
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    // Still one, so the key press during finishing reached neither the engine nor the output.
    EXPECT_EQ(output().stopRequests(), 1);
    output().finishRecording();
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == recording::RecordingEngine::Phase::idle; }));
    EXPECT_TRUE(record->property("enabled").toBool());

    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_FALSE(harness.desktop->calls.empty());
    EXPECT_EQ(
        harness.desktop->calls.back(), (RecordingDesktop::Call{ QStringLiteral("open"), engine->saveDirectory() }));

    // With mirroring stopped the command is off and the key does nothing.
    capture->stopMirroring();
    ASSERT_TRUE(waitUntil([&] { return !capture->isRunning(); }));
    EXPECT_FALSE(record->property("enabled").toBool());
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(engine->phase(), recording::RecordingEngine::Phase::idle);
}

TEST_F(WindowViewTest, RecordSoundIsOfferedForADeviceWithSoundAndTheCardNamesItsSource)
{
    withDevices({ QStringLiteral("Phone"), QStringLiteral("Card") },
        { { QStringLiteral("Card"), QStringLiteral("USB3 Video Analog Stereo") } });
    showWindow();
    ASSERT_TRUE(mirroring());
    QObject* sound = window->findChild<QObject*>(QStringLiteral("recordSoundCommand"));
    QQuickItem* row = find("soundRow");
    ASSERT_TRUE(sound && row);
    // A device without sound: nothing to record, the card says so, and the choice stays on.
    EXPECT_FALSE(sound->property("enabled").toBool());
    // Whether sound can be recorded and whether the user wants it are separate: a device without
    // sound disables the entry but leaves its check mark alone, so the choice is still there when
    // a device with sound is selected.
    EXPECT_TRUE(sound->property("checked").toBool());
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(row->property("label").toString(), QStringLiteral("Sound"));
    EXPECT_EQ(row->property("value").toString(), QStringLiteral("None"));
    EXPECT_EQ(row->property("icon").toString(), QStringLiteral("audio-volume-high-symbolic"));

    capture->selectDeviceByID(QStringLiteral("card"));
    ASSERT_TRUE(
        waitUntil([&] { return capture->isRunning() && capture->selectedDeviceName() == QStringLiteral("Card"); }));
    ASSERT_TRUE(mirroring());
    // The entry follows the newly selected device, so it may change a little after the capture
    // runs; the card's value is read once it has.
    EXPECT_TRUE(waitUntil([&] { return sound->property("enabled").toBool(); }));
    EXPECT_EQ(row->property("value").toString(), QStringLiteral("USB3 Video Analog Stereo"));
    picture(QStringLiteral("window-view-device-with-sound"));

    // Turned off from the menu, it stays off for this run's recordings and the next run.
    QObject* menu = window->findChild<QObject*>(QStringLiteral("recordingMenu"));
    ASSERT_TRUE(menu);
    // The entry is clicked with the mouse here, so the menu has to be fully open for the entry to
    // be in its place.
    QMetaObject::invokeMethod(menu, "open");
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
    auto* entry = qobject_cast<QQuickItem*>(sound);
    ASSERT_TRUE(entry);
    picture(QStringLiteral("window-view-record-sound-menu"));
    QTest::mouseClick(window.get(), Qt::LeftButton, {},
        entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return !sound->property("checked").toBool(); }));
    EXPECT_FALSE(engine->recordSound());
    // Read from the stored settings and not from the engine, as this is what the next run starts
    // with.
    EXPECT_EQ(storedSettings().value(QStringLiteral("recordSound")), QVariant(false));
    ASSERT_TRUE(engine->start().ok());
    // The expected value is an explicit false. An output that was never told about sound would
    // hold an empty optional, which is not equal to it.
    EXPECT_EQ(output().recordsSound(), std::optional<bool>(false));

    // With mirroring stopped there is no sound to choose.
    capture->stopMirroring();
    ASSERT_TRUE(waitUntil([&] { return !capture->isRunning(); }));
    EXPECT_FALSE(sound->property("enabled").toBool());
}

// Indexes count separators as well: in the recording menu 2 is the separator and 3 is "Show
// Recordings in Folder". The result is null when there is no item at the index.
QObject* menuEntry(QObject* menu, int index)
{
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
    return item;
}

// The window's first frame draws the menu bar before the bar exists, from the font alone; the bar
// that comes with the content must be exactly that tall, or everything under it would move.
TEST_F(WindowViewTest, TheMenuBarIsAsTallAsTheFirstFrameDrewIt)
{
    withDevices({ QStringLiteral("Phone") });
    const QFont original = QGuiApplication::font();
    // A pixel size above zero wins and the point size is then ignored; otherwise the point size is
    // used. Both kinds are needed because a font set in pixels reports a point size of -1, so a
    // height worked out from points alone would go wrong for it.
    struct Case {
        const char* family;
        double points;
        int pixels;
    };
    const Case cases[] = {
        { "Inter", 9, 0 },
        { "Inter", 10, 0 },
        { "Inter", 11, 0 },
        { "Inter", 13.5, 0 },
        { "DejaVu Sans", 10, 0 },
        { "DejaVu Sans", 17, 0 },
        { "Inter", 0, 13 },
        { "Inter", 0, 22 },
    };
    for (const Case& c : cases) {
        QFont font(QString::fromLatin1(c.family));
        if (c.pixels > 0)
            font.setPixelSize(c.pixels);
        else
            font.setPointSizeF(c.points);
        SCOPED_TRACE(font.toString().toStdString());
        // Set before the window is created, and each case gets a window of its own, so the height
        // is worked out from this font from the start.
        QGuiApplication::setFont(font);
        showWindow();
        const QQuickItem* bar = find("menuBar");
        ASSERT_TRUE(bar);
        const int drawn = window->property("menuBarHeight").toInt();
        // The comparisons below would also hold if both heights were zero; this lower bound rules
        // that out.
        EXPECT_GT(drawn, 20);
        EXPECT_EQ(bar->implicitHeight(), drawn);
        EXPECT_EQ(bar->height(), drawn);
        // The title's own height is what the bar takes it from.
        QQuickItem* title = nullptr;
        // invokeMethod takes a non-const object, hence the cast; itemAt only looks the title up.
        QMetaObject::invokeMethod(const_cast<QQuickItem*>(bar), "itemAt", Q_RETURN_ARG(QQuickItem*, title), Q_ARG(int, 0));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->implicitHeight(), drawn);
    }
    // The font belongs to the whole application, so it is put back for the tests that run after
    // this one in the same process.
    QGuiApplication::setFont(original);
}

TEST_F(WindowViewTest, MenusShowTheirKeysAndOpenFromTheKeyboard)
{
    withDevices({ QStringLiteral("Phone") });
    showWindow();
    QObject* file = window->findChild<QObject*>(QStringLiteral("fileMenu"));
    QObject* recording = window->findChild<QObject*>(QStringLiteral("recordingMenu"));
    QObject* bar = window->findChild<QObject*>(QStringLiteral("menuBar"));
    ASSERT_TRUE(file && recording && bar);
    EXPECT_EQ(menuEntry(file, 0)->property("shortcutText").toString(), QStringLiteral("Ctrl+Q"));
    EXPECT_EQ(menuEntry(recording, 0)->property("shortcutText").toString(), QStringLiteral("Ctrl+R"));
    // Index 3 because the separator at 2 is counted too.
    EXPECT_EQ(menuEntry(recording, 3)->property("shortcutText").toString(), QStringLiteral("Ctrl+Shift+O"));

    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const auto opened = [](QObject* menu) { return menu->property("opened").toBool(); };
    // True if either of the first two titles in the bar is highlighted. It is polled after
    // closing, as a menu that is gone must not leave its title lit.
    const auto titleHighlighted = [&] {
        bool any = false;
        for (int i = 0; i < 2; ++i) {
            QQuickItem* title = nullptr;
            QMetaObject::invokeMethod(bar, "itemAt", Q_RETURN_ARG(QQuickItem*, title), Q_ARG(int, i));
            any = any || (title && title->property("highlighted").toBool());
        }
        return any;
    };
    // Each way of opening a menu from the keyboard, with the menu it should open and a label that
    // names the failing one.
    struct Opener {
        const char* label;
        std::function<void()> press;
        QObject* expected;
    };
    const Opener openers[] = {
        { "F10", [&] { QTest::keyClick(window.get(), Qt::Key_F10); }, file },
        { "Alt alone",
            [&] {
                // Alt has to go down and up with no other key between for it to count as pressed
                // alone. The modifier is set on the press and already cleared on the release, as
                // with a real keyboard.
                QTest::keyPress(window.get(), Qt::Key_Alt, Qt::AltModifier);
                QTest::keyRelease(window.get(), Qt::Key_Alt, Qt::NoModifier);
            },
            file },
    };
    for (const Opener& opener : openers) {
        opener.press();
        EXPECT_TRUE(waitUntil([&] { return opened(opener.expected); })) << opener.label;
        // Sent to whichever window has the focus, in case the open menu is shown in a window of
        // its own.
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
        // opened turns false as soon as closing starts, while visible stays true until the menu is
        // really gone, so the next opener waits for visible.
        EXPECT_TRUE(waitUntil([&] { return !opener.expected->property("visible").toBool(); })) << opener.label;
        EXPECT_TRUE(waitUntil([&] { return !titleHighlighted(); }, 1s)) << opener.label;
    }
    // F10 again closes what F10 opened.
    QTest::keyClick(window.get(), Qt::Key_F10);
    // The second F10 has to meet an open menu; sent too early it would not test closing.
    ASSERT_TRUE(waitUntil([&] { return opened(file); }));
    QTest::keyClick(window.get(), Qt::Key_F10);
    EXPECT_TRUE(waitUntil([&] { return !file->property("visible").toBool(); }));
}

TEST_F(WindowViewTest, TabWalksTheControlsWithAVisibleRing)
{
    ASSERT_TRUE(showMirroring({ QStringLiteral("Phone"), QStringLiteral("Tablet") }));
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QStringList reached;
    // Names are collected once each, so going round the chain and meeting a control again does no
    // harm. The checks below ask only that the listed controls were reached, in whatever order.
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(window.get(), Qt::Key_Tab);
        QQuickItem* focused = window->activeFocusItem();
        while (focused && focused->objectName().isEmpty())
            focused = focused->parentItem();
        const QString name = focused ? focused->objectName() : QStringLiteral("<none>");
        if (!reached.contains(name))
            reached << name;
        if (name == QStringLiteral("folderMenuButton"))
            picture(QStringLiteral("window-view-focus-ring"));
    }
    for (const char* name :
        { "devicePicker", "openStudioButton", "folderButton", "folderMenuButton", "recordButtonFace" })
        EXPECT_TRUE(reached.contains(QString::fromLatin1(name)))
            << name << " not in " << reached.join(u' ').toStdString();

    // The ring shows on the control that has the keyboard's focus.
    QQuickItem* folderMenu = find("folderMenuButton");
    // The reason matters: Qt Quick Controls mark focus as visible when it came from the keyboard,
    // and focus given without such a reason might show no ring.
    folderMenu->forceActiveFocus(Qt::TabFocusReason);
    bool ringShown = false;
    // The ring has no name to look for, so it is recognised as a visible child with a border and a
    // z of exactly 10. Changing that z in the QML means changing it here.
    for (QQuickItem* child : folderMenu->childItems())
        ringShown = ringShown || (child->isVisible() && child->property("border").isValid() && child->z() == 10);
    EXPECT_TRUE(ringShown);
}

// The recordings are one Tab stop; the arrows move between rows, and the row's keys open,
// reveal through its menu, and trash it.
TEST_F(WindowViewTest, TheKeyboardReachesAndActsOnEveryRecording)
{
    ASSERT_TRUE(showMirroring({ QStringLiteral("Phone") }));
    for (int i = 0; i < 3; ++i)
        saveRecording();
    ASSERT_EQ(library.count(), 3);
    // Drops the last four characters, the dot and a three-letter extension, to match the title a
    // row shows. The list is read anew at each call, so the same index can name another recording
    // after a deletion.
    const auto titleOf = [&](int index) { return library.items().at(index).url.fileName().chopped(4); };
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    // Tab around once: the list is reached exactly once, on its first row.
    QStringList stops;
    for (int i = 0; i < 12; ++i) {
        press(Qt::Key_Tab);
        stops << focusName();
    }
    // Twelve presses can pass the start of the chain again, so the list is compared with an
    // ordinary control: it must be met as often as the folder button, however long the chain is.
    EXPECT_EQ(stops.count(QStringLiteral("row:") + titleOf(0)), stops.count(QStringLiteral("folderButton")))
        << stops.join(u' ').toStdString();
    // All stops on rows must be stops on the first row. If Tab also went on to the second row, the
    // left side would be larger.
    EXPECT_EQ(stops.filter(QStringLiteral("row:")).size(), stops.filter(QStringLiteral("row:") + titleOf(0)).size())
        << stops.join(u' ').toStdString();
    // The presses above may have ended anywhere; this brings the focus to a known row before the
    // arrow keys are tried.
    while (focusName() != QStringLiteral("row:") + titleOf(0))
        press(Qt::Key_Tab);
    QQuickItem* ring = window->activeFocusItem()->findChild<QQuickItem*>(QStringLiteral("rowFocusRing"));
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isVisible());

    press(Qt::Key_Down);
    EXPECT_EQ(focusName(), QStringLiteral("row:") + titleOf(1));
    // From the second of three rows the first press reaches the last one and the second has
    // nowhere to go, so the focus must neither wrap round nor leave the list.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(focusName(), QStringLiteral("row:") + titleOf(2)) << "stays on the last row";
    press(Qt::Key_Up);
    EXPECT_EQ(focusName(), QStringLiteral("row:") + titleOf(1));

    // Cleared so that the size check below counts only what Return causes: one call, not two.
    harness.desktop->calls.clear();
    press(Qt::Key_Return);
    ASSERT_EQ(harness.desktop->calls.size(), 1u);
    EXPECT_EQ(harness.desktop->calls.back(), (RecordingDesktop::Call{ QStringLiteral("open"), library.items().at(1).url }));

    // Shift+F10 and the Menu key open the row's menu.
    QQuickItem* focusedRow = window->activeFocusItem();
    for (const auto& [key, modifiers] : { std::pair{ Qt::Key_F10, Qt::ShiftModifier }, std::pair{ Qt::Key_Menu, Qt::NoModifier } }) {
        press(key, modifiers);
        QObject* menu = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // The menu bar has a menu with this same name, so the search starts at the row. The
            // class check passes over other objects that share the name.
            for (QObject* candidate : focusedRow->findChildren<QObject*>(QStringLiteral("recordingMenu")))
                if (candidate->property("visible").toBool() && candidate->inherits("QQuickMenu"))
                    menu = candidate;
            return menu != nullptr;
        })) << "no menu for " << key;
        press(Qt::Key_Escape);
        // Waits until the menu has gone, so the next key goes to the row again and not to a menu
        // that is still closing.
        EXPECT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));
    }
    EXPECT_EQ(focusName(), QStringLiteral("row:") + titleOf(1)) << "the row has the focus again";

    // Taken before the key press, as index 1 belongs to a different file once this one is gone.
    const QString trashed = library.items().at(1).url.toLocalFile();
    press(Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return library.count() == 2; }));
    EXPECT_FALSE(QFile::exists(trashed));
    // Rows 0, 1 and 2 become 0 and 1, and titleOf(1) now names the recording that was last. The
    // focus stays at the position, so Delete can be pressed again without moving.
    EXPECT_EQ(focusName(), QStringLiteral("row:") + titleOf(1)) << "the next row takes the place";
}

TEST_F(WindowViewTest, TabReachesTheToastsRevealWhileItShows)
{
    ASSERT_TRUE(showMirroring({ QStringLiteral("Phone") }));
    saveRecording();
    ASSERT_TRUE(waitUntil([&] { return shows("savedToast"); }));
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QStringList stops;
    // Stops at the button as soon as it is reached, with ten presses as the limit; the stops
    // passed on the way go into the failure message.
    for (int i = 0; i < 10 && focusName() != QStringLiteral("toastRevealButton"); ++i) {
        press(Qt::Key_Tab);
        stops << focusName();
    }
    ASSERT_EQ(focusName(), QStringLiteral("toastRevealButton")) << stops.join(u' ').toStdString();
    // Leaves only what the space bar causes, so the last call checked below cannot come from
    // saving the recording.
    harness.desktop->calls.clear();
    press(Qt::Key_Space);
    ASSERT_FALSE(harness.desktop->calls.empty());
    EXPECT_EQ(
        harness.desktop->calls.back(), (RecordingDesktop::Call{ QStringLiteral("reveal"), engine->lastFinishedURL() }));
}

// The device list is tall enough for every entry and its padding.
TEST_F(WindowViewTest, ThePickersListShowsEveryEntryWhole)
{
    ASSERT_TRUE(showMirroring({ QStringLiteral("Phone"), QStringLiteral("Tablet") }));
    QQuickItem* picker = find("devicePicker");
    ASSERT_TRUE(picker);
    QObject* popup = picker->property("popup").value<QObject*>();
    ASSERT_TRUE(popup);
    QMetaObject::invokeMethod(popup, "open");
    ASSERT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); }));
    auto* list = popup->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(list);
    const double padding = popup->property("topPadding").toDouble() + popup->property("bottomPadding").toDouble();
    // The popup's height includes its padding, so the entries need that much more than their own
    // height. The list itself is checked separately, as a tall popup could still hold a list that
    // is cut short.
    EXPECT_GE(popup->property("height").toDouble(), list->property("contentHeight").toDouble() + padding);
    EXPECT_GE(list->height(), list->property("contentHeight").toDouble());
    // Compared with originY and not with zero, because a list view's content does not have to
    // begin at zero.
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), list->property("originY").toDouble())
        << "nothing scrolled away";
    picture(QStringLiteral("window-view-device-list"));
    QMetaObject::invokeMethod(popup, "close");
}

// Help tells what the program is and lists every key it answers to.
TEST_F(WindowViewTest, HelpOffersAboutAndTheKeyboardShortcuts)
{
    withDevices({ QStringLiteral("Phone") });
    showWindow();
    QObject* help = window->findChild<QObject*>(QStringLiteral("helpMenu"));
    ASSERT_TRUE(help);
    EXPECT_EQ(entries(help), (QStringList{ QStringLiteral("Keyboard Shortcuts"), QStringLiteral("About Pixmoth Mirror") }));

    QObject* about = window->findChild<QObject*>(QStringLiteral("aboutDialog"));
    ASSERT_TRUE(about);
    QMetaObject::invokeMethod(window->findChild<QObject*>(QStringLiteral("aboutCommand")), "triggered");
    ASSERT_TRUE(waitUntil([&] { return about->property("opened").toBool(); }));
    // PIXMOTH_VERSION is a string literal joined on at compile time, so the dialog must show the
    // version this test was built with.
    EXPECT_EQ(text("aboutVersion"), QStringLiteral("Version " PIXMOTH_VERSION));
    EXPECT_EQ(text("aboutLicence"), QStringLiteral("Free software under the MIT licence"));
    EXPECT_EQ(text("aboutHomepage"), core::homepageURL().toString());
    picture(QStringLiteral("window-view-about"));
    harness.desktop->calls.clear();
    QMetaObject::invokeMethod(find("aboutHomepage"), "clicked");
    // The whole list is compared, so the link must cause exactly one call and nothing besides.
    EXPECT_EQ(harness.desktop->calls,
        (std::vector<RecordingDesktop::Call>{ { QStringLiteral("open"), core::homepageURL() } }));
    QMetaObject::invokeMethod(about, "close");
    // The first dialog has to be gone before the second opens, or it would still be in the way and
    // in the picture.
    ASSERT_TRUE(waitUntil([&] { return !about->property("visible").toBool(); }));

    QObject* shortcuts = window->findChild<QObject*>(QStringLiteral("shortcutsDialog"));
    ASSERT_TRUE(shortcuts);
    QMetaObject::invokeMethod(window->findChild<QObject*>(QStringLiteral("shortcutsCommand")), "triggered");
    ASSERT_TRUE(waitUntil([&] { return shortcuts->property("opened").toBool(); }));
    QStringList keys;
    // The cells are taken in one flat list, keys and descriptions alike. The check below looks for
    // each key among them, so extra cells do no harm, but the wording of a key must match exactly.
    for (QQuickItem* cell : find("shortcutList")->childItems())
        keys << cell->property("text").toString();
    picture(QStringLiteral("window-view-shortcuts"));
    for (const char* key : { "Ctrl+R", "Ctrl+Shift+O", "Ctrl+Q", "F10 or Alt", "Alt+F, Alt+R, Alt+H", "Enter",
             "Shift+F10 or Menu", "Delete" })
        EXPECT_TRUE(keys.contains(QString::fromLatin1(key))) << key << " not in " << keys.join(u'|').toStdString();
}

TEST_F(WindowViewTest, IconOnlyButtonsHaveNames)
{
    ASSERT_TRUE(showMirroring({ QStringLiteral("Phone") }));
    // Reads what assistive technology is given, not what is drawn. An item without an accessible
    // interface gives "<no interface>", which then shows up in the failed comparison.
    const auto name = [](QQuickItem* item) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
        return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("<no interface>");
    };
    EXPECT_EQ(name(find("recordButtonFace")), QStringLiteral("Start Recording"));
    EXPECT_EQ(name(find("folderMenuButton")), QStringLiteral("Save folder"));
    EXPECT_EQ(name(find("folderButton")), QStringLiteral("~/Videos/Pixmoth Mirror"));
    EXPECT_EQ(name(find("openStudioButton")), QStringLiteral("Open Pixmoth Studio"));
}

} // namespace
} // namespace pixmoth::test
