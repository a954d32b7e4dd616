#include "support/AppProcess.h"
#include "support/HttpTestClient.h"
#include "support/TestSupport.h"
#include "support/XSettingsBlob.h"
#include "support/XSettingsManager.h"
#include "ui/Theme.h"
#include "ui/XDisplay.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace pixmoth::test {
namespace {

namespace palette = ui::palette;
using namespace std::chrono_literals;

constexpr int sidebarWidth = 280;
constexpr int stageLeft = sidebarWidth + 1;
// The live stage keeps 116 below the picture for the toast and the record controls.
constexpr int controlsBand = 116;

QColor blend(QColor over, QColor under)
{
    const double a = over.alphaF();
    return QColor::fromRgbF(over.redF() * a + under.redF() * (1 - a), over.greenF() * a + under.greenF() * (1 - a),
        over.blueF() * a + under.blueF() * (1 - a));
}

// Where the record controls sit: the bottom band of the stage.
QRect controlsArea(const QImage& shot)
{
    return QRect(stageLeft, shot.height() - 100, shot.width() - stageLeft, 100);
}

// The band above the controls where the saved toast shows.
QRect toastArea(const QImage& shot)
{
    return QRect(stageLeft, shot.height() - 160, shot.width() - stageLeft, 60);
}

// A row through the middle of the picture, across the stage.
QRect middleRow(const QImage& shot)
{
    return QRect(stageLeft, (shot.height() - controlsBand) / 2, shot.width() - stageLeft, 1);
}

// The first recording row of the sidebar: its thumbnail, and the end of its detail line.
const QRect firstThumbnail(21, 444, 28, 42);
const QRect firstDetailTail(108, 466, 40, 16);

int brightPixels(const QImage& shot, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += qGray(shot.pixel(x, y)) > 90 ? 1 : 0;
    return count;
}

// How many pixels beside the moving device picture differ between two pictures of the window
// (all of them when the sizes differ).
int changedPixelsBesideThePicture(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    const QRect picture(520, 0, 280, a.height() - controlsBand + 10);
    int changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!picture.contains(x, y) && a.pixel(x, y) != b.pixel(x, y))
                ++changed;
    return changed;
}

bool changedBesideThePicture(const QImage& a, const QImage& b)
{
    return changedPixelsBesideThePicture(a, b) > 0;
}

// The header's status line, right of the logo.
QRect statusLineArea(const QImage& shot)
{
    return QRect(56, 60, sidebarWidth - 76, 60).intersected(shot.rect());
}

// The files a process has mapped, one a line, as /proc tells its owner.
QString mappedFiles(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(maps.readAll()) : QString();
}

// The row of the rule under the menu bar, at the window's end; -1 where there is none.
int menuBarRuleRow(const QImage& shot)
{
    const int x = shot.width() - 4;
    int row = 4;
    while (row < shot.height() / 2 && near(shot.pixel(x, row), palette::sidebarBackground))
        ++row;
    return row < shot.height() / 2 && near(shot.pixel(x, row), palette::menuBarRule) ? row : -1;
}

// The app's next launch: on the test's X display, one synthetic phone present, Qt's own warnings
// marked so that they count as complaints.
void withTestPhoneUnderX(AppProcess& app)
{
    app.environment().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    app.environment().insert(QStringLiteral("PIXMOTH_DEMO_DEVICES"), QStringLiteral("Test Phone=390x844@30"));
    app.markQtMessages();
}

// The real app in a real X window on the test's display, with one synthetic phone.
class WindowEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        withTestPhoneUnderX(app);
        // Other programs on the machine may take the port between the check and the listen.
        bool started = false;
        QStringList errors;
        for (int attempt = 0; attempt < 3 && !started; ++attempt) {
            started = app.start();
            if (!started) {
                errors << app.error();
                app.kill();
            }
        }
        ASSERT_TRUE(started) << errors.join(QLatin1Char('\n')).toStdString();
        const auto found = display.findWindow(QStringLiteral("Pixmoth Mirror"));
        ASSERT_TRUE(found) << display.lastError().toStdString();
        window = *found;
        ASSERT_TRUE(waitForStatus([](const QJsonObject& s) { return s.value(QStringLiteral("connected")).toBool(); }))
            << QJsonDocument(status()).toJson().toStdString() << app.output().toStdString();
    }

    void TearDown() override { EXPECT_TRUE(app.stop()); }

    // Stops the app and starts it again over the same home.
    void restart()
    {
        ASSERT_TRUE(app.stop());
        ASSERT_TRUE(app.start()) << app.error().toStdString();
        const auto found = display.findWindow(QStringLiteral("Pixmoth Mirror"));
        ASSERT_TRUE(found) << display.lastError().toStdString();
        window = *found;
    }

    QJsonObject status() { return exchange(AppProcess::port, requestBytes("GET", "/status")).json().object(); }

    bool waitForStatus(
        const std::function<bool(const QJsonObject&)>& condition, std::chrono::milliseconds timeout = 30s)
    {
        return waitUntil([&] { return condition(status()); }, timeout);
    }

    // Pictures of the window until one shows what the test waits for; the last is kept as an artefact.
    QImage waitForPicture(const QString& name, const std::function<bool(const QImage&)>& shows)
    {
        QImage shot;
        const bool seen = waitUntil(
            [&] {
                shot = display.grab(window);
                return !shot.isNull() && shows(shot);
            },
            30s);
        saveArtifact(shot, name);
        EXPECT_TRUE(seen) << "the window never showed " << name.toStdString();
        return shot;
    }

    static bool showsLiveStage(const QImage& shot)
    {
        return countNear(shot, controlsArea(shot), palette::recordRed) > 200;
    }

    // The save folder's menu, then "Choose Folder…"; `before` is a picture of the window before.
    void chooseFolderFromTheMenu(const QImage& before)
    {
        const int footerMiddle = before.height() - 22;
        ASSERT_TRUE(display.click(window, 250, footerMiddle)) << display.lastError().toStdString();
        waitForPicture(
            QStringLiteral("window-folder-menu"), [&](const QImage& s) { return changedBesideThePicture(s, before); });
        waitUntil([] { return false; }, 300ms);
        ASSERT_TRUE(display.click(window, 290, footerMiddle - 50)) << display.lastError().toStdString();
    }

    void pressKeys(const QString& keys)
    {
        ASSERT_TRUE(display.focus(window)) << display.lastError().toStdString();
        ASSERT_TRUE(display.pressKeys(keys)) << display.lastError().toStdString();
    }

    AppProcess app;
    XDisplay display;
    quint64 window = 0;
};

void expectColumns(const QImage& shot)
{
    // A row low in the window, below the sidebar's content and beside the record controls.
    const int y = shot.height() - 70;
    EXPECT_TRUE(near(shot.pixel(sidebarWidth - 1, y), palette::sidebarBackground));
    EXPECT_TRUE(near(shot.pixel(sidebarWidth, y), blend(palette::hairline, palette::windowBackground), 3));
    EXPECT_TRUE(near(shot.pixel(stageLeft, y), palette::windowBackground));
    EXPECT_TRUE(near(shot.pixel(shot.width() - 1, y), palette::windowBackground));
}

TEST_F(WindowEndToEnd, LayoutAtDefaultAndMinimumSize)
{
    QImage shot = waitForPicture(QStringLiteral("window-default-size"), showsLiveStage);
    EXPECT_EQ(shot.size(), QSize(1040, 760));
    expectColumns(shot);

    const auto minimum = display.minimumSize(window);
    ASSERT_TRUE(minimum) << display.lastError().toStdString();
    EXPECT_EQ(*minimum, QSize(820, 600));

    ASSERT_TRUE(display.resize(window, QSize(820, 600))) << display.lastError().toStdString();
    shot = waitForPicture(QStringLiteral("window-minimum-size"),
        [](const QImage& s) { return s.size() == QSize(820, 600) && showsLiveStage(s); });
    expectColumns(shot);
    EXPECT_EQ(shot.width() - stageLeft, 539);
}

// The window's frame shows first and its content a frame or so later. From the first picture on,
// where nothing is drawn over the backgrounds (the sidebar's margin, the hairline, the stage's
// corners, the menu bar's end and the rule under it) the window shows what the finished window
// shows there: no other colour first, and nothing that moves when the content arrives.
TEST(WindowStart, FromItsFirstPictureTheWindowHasTheFinishedWindowsBackgroundsInPlace)
{
    AppProcess app;
    withTestPhoneUnderX(app);
    ASSERT_TRUE(app.waitForFreePort()) << app.error().toStdString();
    ASSERT_TRUE(app.launch()) << app.error().toStdString();
    XDisplay display;
    const auto window = display.findWindow(QStringLiteral("Pixmoth Mirror"));
    ASSERT_TRUE(window) << display.lastError().toStdString();

    std::vector<QImage> pictures;
    const bool live = waitUntil(
        [&] {
            const QImage shot = display.grab(*window);
            if (!shot.isNull())
                pictures.push_back(shot);
            return !shot.isNull() && countNear(shot, controlsArea(shot), palette::recordRed) > 200;
        },
        30s);
    ASSERT_TRUE(live) << "the live stage never showed";
    const QImage finished = pictures.back();
    saveArtifact(finished, QStringLiteral("window-start-finished"));
    const int w = finished.width();
    const int h = finished.height();
    // The rule under the menu bar, at the bar's end: the frame draws the bar before it exists.
    const int rule = menuBarRuleRow(finished);
    ASSERT_GT(rule, 0) << "no rule under the menu bar";
    const QList<QPoint> backgrounds{ { 4, h / 2 }, { sidebarWidth, h / 2 }, { stageLeft + 4, h / 2 },
        { w - 4, h - 4 }, { w - 4, 4 }, { w - 4, rule }, { w - 4, rule + 1 }, { 4, rule + 1 } };
    int drawn = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const QImage& shot = pictures[i];
        // Before the app's first frame the X server shows nothing of it.
        const bool blank = std::all_of(
            backgrounds.begin(), backgrounds.end(), [&](QPoint p) { return shot.valid(p) && qGray(shot.pixel(p)) == 0; });
        if (blank)
            continue;
        ++drawn;
        ASSERT_EQ(shot.size(), finished.size()) << "picture " << i;
        for (const QPoint& point : backgrounds)
            EXPECT_TRUE(near(shot.pixel(point), QColor(finished.pixel(point)), 2))
                << "picture " << i << " at " << point.x() << "," << point.y() << ": "
                << QColor(shot.pixel(point)).name().toStdString() << " where the finished window has "
                << QColor(finished.pixel(point)).name().toStdString();
        if (::testing::Test::HasFailure()) {
            saveArtifact(shot, QStringLiteral("window-start-first-wrong"));
            break;
        }
    }
    EXPECT_GE(drawn, 1);
    EXPECT_TRUE(app.stop());
}

// Without a desktop portal, GTK's folder chooser is loaded when it is first opened: the window
// starts without GTK, on Qt's own theme for the desktop, and says nothing on standard error.
TEST(WindowStart, OnX11WithoutAPortalTheWindowStartsWithoutGtk)
{
    for (const char* desktop : { "", "GNOME", "XFCE" }) {
        SCOPED_TRACE(desktop);
        AppProcess app;
        withTestPhoneUnderX(app);
        app.environment().insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QString::fromLatin1(desktop));
        ASSERT_TRUE(app.start()) << app.error().toStdString();
        XDisplay display;
        ASSERT_TRUE(display.findWindow(QStringLiteral("Pixmoth Mirror"))) << display.lastError().toStdString();
        ASSERT_TRUE(AppProcess::waitUntilMirroring());
        const QString mapped = mappedFiles(app.pid());
        ASSERT_TRUE(mapped.contains(QLatin1String("libQt6Quick"))) << "cannot read the app's mappings";
        EXPECT_FALSE(mapped.contains(QLatin1String("libgtk-3")));
        EXPECT_FALSE(mapped.contains(QLatin1String("pixmoth-folder-chooser")));
        EXPECT_TRUE(app.stop());
        const QStringList complaints = AppProcess::complaints(app.errorOutput());
        EXPECT_TRUE(complaints.isEmpty()) << complaints.join(u'\n').toStdString();
    }
}

// Where the menu bar's rule lies once the app started with this platform theme (empty: the app's
// own choice) mirrors; -1 on failure, with the reason added to the test's.
int menuBarRuleOfApp(const QString& theme)
{
    AppProcess app;
    withTestPhoneUnderX(app);
    if (!theme.isEmpty())
        app.environment().insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), theme);
    if (!app.start()) {
        ADD_FAILURE() << app.error().toStdString();
        return -1;
    }
    XDisplay display;
    const auto window = display.findWindow(QStringLiteral("Pixmoth Mirror"));
    int rule = -1;
    if (!window || !AppProcess::waitUntilMirroring())
        ADD_FAILURE() << "no mirroring window: " << display.lastError().toStdString();
    else
        rule = menuBarRuleRow(display.grab(*window));
    EXPECT_TRUE(app.stop());
    const QStringList complaints = AppProcess::complaints(app.errorOutput());
    EXPECT_TRUE(complaints.isEmpty()) << complaints.join(u'\n').toStdString();
    return rule;
}

// Started without GTK's theme, the window's text is the size GTK's theme gave it: the desktop's
// font where a settings manager publishes one, GTK's default where none runs. The menu bar's
// height shows it.
TEST(WindowStart, ItsTextIsTheSizeGtksThemeGaveIt)
{
    const int plain = menuBarRuleOfApp({});
    ASSERT_GT(plain, 0);
    EXPECT_EQ(plain, menuBarRuleOfApp(QStringLiteral("gtk3")));

    const XSettingsManager desktop(XSettingsBlob().string("Gtk/FontName", "Sans 17").bytes());
    if (!desktop.running())
        GTEST_SKIP() << desktop.error().toStdString();
    const int large = menuBarRuleOfApp({});
    EXPECT_GT(large, plain + 5);
    EXPECT_EQ(large, menuBarRuleOfApp(QStringLiteral("gtk3")));
}

// The desktop file names the window's class, and the window carries the app's icon.
TEST_F(WindowEndToEnd, WindowClassAndIconMatchTheDesktopFile)
{
    QFile desktopFile(QStringLiteral(PIXMOTH_SOURCE_DIR "/packaging/app.pixmoth.Mirror.desktop"));
    ASSERT_TRUE(desktopFile.open(QIODevice::ReadOnly));
    QString startupClass;
    for (const QString& line : QString::fromUtf8(desktopFile.readAll()).split(u'\n'))
        if (line.startsWith(QStringLiteral("StartupWMClass=")))
            startupClass = line.section(u'=', 1);
    ASSERT_FALSE(startupClass.isEmpty());

    const auto wmClass = display.property(window, QStringLiteral("WM_CLASS"));
    ASSERT_TRUE(wmClass) << display.lastError().toStdString();
    EXPECT_TRUE(wmClass->trimmed().endsWith(QStringLiteral(", \"%1\"").arg(startupClass))) << wmClass->toStdString();

    const auto icon = display.property(window, QStringLiteral("_NET_WM_ICON"));
    ASSERT_TRUE(icon) << display.lastError().toStdString();
    // Drawn from the scalable icon at several sizes.
    EXPECT_TRUE(icon->contains(QStringLiteral("Icon (16 x 16)"))) << icon->left(200).toStdString();
    EXPECT_TRUE(icon->contains(QStringLiteral("Icon (128 x 128)")) || icon->contains(QStringLiteral("Icon (64 x 64)")))
        << icon->left(200).toStdString();
}

// Real key presses open the menus: F10 and Alt alone the first, Alt+F and Alt+R their own;
// Esc closes them and leaves no title highlighted.
TEST_F(WindowEndToEnd, MenusOpenFromTheKeyboardAndEscapeClosesThem)
{
    waitForPicture(QStringLiteral("window-menus-closed"), showsLiveStage);
    // Empty stretches of each open menu (between an entry and its key), and the titles.
    const QRect fileMenuArea(60, 36, 90, 20);
    const QRect recordingMenuArea(210, 92, 90, 26);
    const QRect titles(0, 0, 110, 28);
    const auto opened = [](const QRect& area) {
        return [area](const QImage& s) {
            return countNear(s, area, palette::popupBackground, 4) > area.width() * area.height() * 3 / 4;
        };
    };
    const std::pair<const char*, QRect> cases[] = {
        { "F10", fileMenuArea },
        { "alt", fileMenuArea },
        { "alt+f", fileMenuArea },
        { "alt+r", recordingMenuArea },
    };
    for (const auto& [keys, area] : cases) {
        const QString name = QStringLiteral("window-menu-") + QString::fromLatin1(keys).replace(u'+', u'-');
        pressKeys(QString::fromLatin1(keys));
        waitForPicture(name,
            [&](const QImage& s) { return opened(area)(s) && countNear(s, titles, palette::accentBlue, 20) > 100; });
        pressKeys(QStringLiteral("Escape"));
        waitForPicture(name + QStringLiteral("-closed"),
            [&](const QImage& s) { return !opened(area)(s) && countNear(s, titles, palette::accentBlue, 20) == 0; });
    }
}

TEST_F(WindowEndToEnd, KeyboardRecordsAndTheSavedRecordingShows)
{
    const QImage idle = waitForPicture(QStringLiteral("window-mirroring"), showsLiveStage);
    const int dot = countNear(idle, controlsArea(idle), palette::recordRed);
    EXPECT_EQ(countNear(idle, middleRow(idle), palette::recordRed), 0);
    EXPECT_EQ(countNear(idle, toastArea(idle), palette::accentBlue), 0);

    pressKeys(QStringLiteral("ctrl+r"));
    ASSERT_TRUE(waitForStatus([](const QJsonObject& s) { return s.value(QStringLiteral("recording")).toBool(); }));
    // The status line turns red, the picture gets its red border and the dot becomes the smaller square.
    waitForPicture(QStringLiteral("window-recording"), [&](const QImage& s) {
        return countNear(s, statusLineArea(s), palette::recordRed, 40) > 30
            && countNear(s, middleRow(s), palette::recordRed, 40) >= 4
            && countNear(s, controlsArea(s), palette::recordRed) < dot * 2 / 3;
    });

    ASSERT_TRUE(
        waitForStatus([](const QJsonObject& s) { return s.value(QStringLiteral("duration")).toDouble() >= 1.5; }));
    pressKeys(QStringLiteral("ctrl+r"));
    ASSERT_TRUE(waitForStatus([](const QJsonObject& s) {
        return !s.value(QStringLiteral("recording")).toBool() && s.value(QStringLiteral("lastFile")).isString();
    }));
    const QString file = status().value(QStringLiteral("lastFile")).toString();
    const QJsonArray listed = exchange(AppProcess::port, requestBytes("GET", "/recordings")).json().array();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.at(0).toObject().value(QStringLiteral("name")).toString(), file);

    // The toast with its blue check mark and link, above the controls, and the dot again; the
    // new row with its picture and a detail line long enough to hold the duration before the size.
    waitForPicture(QStringLiteral("window-saved"), [&](const QImage& s) {
        return countNear(s, toastArea(s), palette::accentBlue, 30) > 40
            && countNear(s, controlsArea(s), palette::recordRed) > dot * 2 / 3
            && countNear(s, middleRow(s), palette::recordRed, 40) == 0 && brightPixels(s, firstThumbnail) > 20
            && brightPixels(s, firstDetailTail) > 10;
    });
}

// The window opens where it was left, as large as it was; a place on no present screen is dropped.
TEST_F(WindowEndToEnd, TheWindowComesBackWhereItWasLeft)
{
    waitForPicture(QStringLiteral("window-placed-first"), showsLiveStage);
    const QRect left(150, 120, 900, 700);
    ASSERT_TRUE(display.resize(window, left.size())) << display.lastError().toStdString();
    ASSERT_TRUE(display.move(window, left.topLeft())) << display.lastError().toStdString();
    ASSERT_TRUE(waitUntil([&] { return display.geometry(window) == left; }))
        << display.geometry(window).value_or(QRect()).width();
    // The window takes a moment to hear of its new place.
    waitUntil([] { return false; }, 500ms);
    restart();
    EXPECT_TRUE(waitUntil([&] { return display.geometry(window) == left; }));
    const QRect back = display.geometry(window).value_or(QRect());
    EXPECT_EQ(back, left) << back.x() << "," << back.y() << " " << back.width() << "x" << back.height();

    ASSERT_TRUE(app.stop());
    {
        QSettings settings(app.home() + QStringLiteral("/config/Pixmoth/Pixmoth Mirror.conf"), QSettings::IniFormat);
        ASSERT_EQ(settings.value(QStringLiteral("window/geometry")).toRect(), left);
        settings.setValue(QStringLiteral("window/geometry"), QRect(5000, 120, 900, 700));
    }
    restart();
    const QRect fresh = display.geometry(window).value_or(QRect());
    EXPECT_EQ(fresh.size(), QSize(1040, 760));
}

// Dragging a recording out of the list starts a drag and says nothing on the terminal.
TEST_F(WindowEndToEnd, DraggingARecordingPrintsNoWarning)
{
    waitForPicture(QStringLiteral("window-before-drag"), showsLiveStage);
    pressKeys(QStringLiteral("ctrl+r"));
    ASSERT_TRUE(waitForStatus([](const QJsonObject& s) { return s.value(QStringLiteral("duration")).toDouble() >= 1; }));
    pressKeys(QStringLiteral("ctrl+r"));
    ASSERT_TRUE(waitForStatus([](const QJsonObject& s) { return s.value(QStringLiteral("lastFile")).isString(); }));
    waitForPicture(QStringLiteral("window-row-to-drag"), [](const QImage& s) { return brightPixels(s, firstThumbnail) > 20; });
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(display.drag(window, firstThumbnail.center(), QPoint(600, 500))) << display.lastError().toStdString();
    ASSERT_TRUE(app.stop());
    const QStringList complaints = AppProcess::complaints(app.errorOutput());
    EXPECT_TRUE(complaints.isEmpty()) << complaints.join(u'\n').toStdString();
}

TEST_F(WindowEndToEnd, ChoosingAnotherFolderListsItAtOnce)
{
    // A folder beside the default one, holding an older take.
    const QString other = app.home() + QStringLiteral("/Videos/Takes");
    ASSERT_TRUE(QDir().mkpath(other));
    QFile take(other + QStringLiteral("/Old take.mp4"));
    ASSERT_TRUE(take.open(QIODevice::WriteOnly));
    take.write(QByteArray(2048, 'x'));
    take.close();

    const auto rowPlaceholder
        = [](const QImage& s) { return countNear(s, firstThumbnail, palette::cardBackground, 2) > 1000; };
    const QImage before = waitForPicture(QStringLiteral("window-folder-default"), showsLiveStage);
    EXPECT_FALSE(rowPlaceholder(before));

    // GTK's chooser is loaded only now.
    EXPECT_FALSE(mappedFiles(app.pid()).contains(QLatin1String("libgtk-3")));

    // The folder menu, then "Choose Folder…": the desktop's own chooser, a window of its own over ours.
    chooseFolderFromTheMenu(before);
    const QString title = QStringLiteral("Choose where Pixmoth Mirror saves recordings");
    const auto chooser = display.findWindow(title, 30s);
    ASSERT_TRUE(chooser) << display.lastError().toStdString() << app.output().toStdString();
    EXPECT_NE(*chooser, window);
    EXPECT_EQ(display.transientFor(*chooser), window) << display.lastError().toStdString();
    EXPECT_TRUE(mappedFiles(app.pid()).contains(QLatin1String("/pixmoth-folder-chooser.so")));
    saveArtifact(display.grab(*chooser), QStringLiteral("window-folder-chooser"));

    // Its location field takes the folder; Return chooses it.
    ASSERT_TRUE(display.chooseInFileChooser(*chooser, other)) << display.lastError().toStdString();
    EXPECT_TRUE(waitUntil(
        [&] { return exchange(AppProcess::port, requestBytes("GET", "/recordings")).json().array().size() == 1; }, 30s))
        << app.output().toStdString();

    const QJsonArray listed = exchange(AppProcess::port, requestBytes("GET", "/recordings")).json().array();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Old take.mp4"));
    // The sidebar lists it without a recording being made.
    waitForPicture(QStringLiteral("window-other-folder"), rowPlaceholder);
}

// An event loop that is not GLib's cannot run GTK: the window's own chooser opens instead, and
// the app says why once.
class WindowWithoutGLibLoop : public WindowEndToEnd {
protected:
    void SetUp() override
    {
        app.environment().insert(QStringLiteral("QT_NO_GLIB"), QStringLiteral("1"));
        WindowEndToEnd::SetUp();
    }
};

TEST_F(WindowWithoutGLibLoop, TheFolderMenuOpensTheWindowsOwnChooser)
{
    const QImage before = waitForPicture(QStringLiteral("window-no-glib"), showsLiveStage);
    chooseFolderFromTheMenu(before);
    // Qt Quick's chooser covers much of the window.
    const QImage shown = waitForPicture(QStringLiteral("window-own-folder-chooser"),
        [&](const QImage& s) { return changedPixelsBesideThePicture(s, before) > s.width() * s.height() / 10; });
    EXPECT_GT(changedPixelsBesideThePicture(shown, before), shown.width() * shown.height() / 10);
    EXPECT_TRUE(waitUntil([&] { return app.errorOutput().contains(QLatin1String("the event loop is not GLib's")); }))
        << app.errorOutput().toStdString();
    EXPECT_EQ(app.errorOutput().count(QLatin1String("folder chooser cannot be shown")), 1);
    EXPECT_FALSE(display.findWindow(QStringLiteral("Choose where Pixmoth Mirror saves recordings"), 1s));
    EXPECT_FALSE(mappedFiles(app.pid()).contains(QLatin1String("libgtk-3")));
}

} // namespace
} // namespace pixmoth::test
