/*
 * Runs the real app as a child process and drives it from outside, as a screen reader would, to
 * check its roles, names, actions, events and language. SetUp builds the surroundings the app
 * inherits: a private session bus with a file manager object on it, an opener script registered
 * for web pages, videos and folders, and a fixed locale and demo device. Each test then calls
 * startApp, which waits for the HTTP status and after that for the accessibility tree. A Python
 * client, run once per question, reads the tree as JSON or performs an action. The effects are
 * observed elsewhere: in /status, in the opener's log, in the file manager's list or on disk.
 */
#include "support/AppProcess.h"
#include "support/HttpTestClient.h"
#include "support/PrivateSessionBus.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace pixmoth::test {

// The file manager of the test's session bus: it notes what it is asked to show.
class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Grows with each call and is not cleared, so tests look for an entry with contains() instead
    // of comparing the whole list.
    QStringList shown;

public Q_SLOTS:
    // Reached over D-Bus through ExportAllSlots. Qt delivers the call in this object's thread, so
    // the list grows only while that thread processes events.
    void ShowItems(const QStringList& uris, const QString&) { shown << uris; }
};

namespace {

using namespace std::chrono_literals;

// The client finds the app in the accessibility tree by this name, so it has to equal the name the
// app registers there.
const QString appName = QStringLiteral("Pixmoth Mirror");

// A Python that has pyatspi: the first on the path, or the distribution's own, which its
// python3-pyatspi package serves.
QString pythonWithPyatspi()
{
    // The second search looks in /usr/bin alone, so a python3 earlier on the path, such as that of
    // a virtual environment, does not hide the distribution's.
    QStringList candidates{ QStandardPaths::findExecutable(QStringLiteral("python3")),
        QStandardPaths::findExecutable(QStringLiteral("python3"), { QStringLiteral("/usr/bin") }) };
    for (const QString& python : candidates) {
        // findExecutable gives an empty string when it finds nothing.
        if (python.isEmpty())
            continue;
        // Only a real import tells whether the module works with this interpreter. The exit status
        // is checked along with the code, because the code means nothing after a crash.
        QProcess probe;
        probe.start(python, { QStringLiteral("-c"), QStringLiteral("import pyatspi") });
        if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return python;
    }
    // The empty result makes SetUp skip the test instead of failing it.
    return {};
}

// The accessibility tree as JSON objects; each node has role, name, description, actions,
// showing and children.
void collect(const QJsonObject& node, const std::function<bool(const QJsonObject&)>& wanted, QList<QJsonObject>& found)
{
    // A parent is added before its children, so the result is in tree order. A match does not end
    // the descent: matches nested inside it are found too.
    if (wanted(node))
        found << node;
    // A node without children yields an empty array here, which ends the recursion.
    for (const QJsonValue child : node.value(QStringLiteral("children")).toArray())
        collect(child.toObject(), wanted, found);
}

// Finds nodes of one role at any depth, in tree order, optionally narrowed to an exact name.
QList<QJsonObject> nodes(const QJsonObject& tree, const QString& role, const QString& name = QString())
{
    QList<QJsonObject> found;
    collect(
        tree,
        [&](const QJsonObject& node) {
            // A null name, the default, matches every node of the role. An empty but non-null
            // string would match only nodes whose name is empty.
            return node.value(QStringLiteral("role")).toString() == role
                && (name.isNull() || node.value(QStringLiteral("name")).toString() == name);
        },
        found);
    return found;
}

// Keeps the order and the duplicates; a node without a name contributes an empty string.
QStringList names(const QList<QJsonObject>& found)
{
    QStringList result;
    for (const QJsonObject& node : found)
        result << node.value(QStringLiteral("name")).toString();
    return result;
}

// A value that is not an array gives an empty list, so a missing key needs no check by the caller.
QStringList strings(const QJsonValue& value)
{
    QStringList result;
    for (const QJsonValue item : value.toArray())
        result << item.toString();
    return result;
}

// The real app on the test's X display, with its own session bus and the accessibility bus that
// bus starts, read and driven through AT-SPI as a screen reader would.
class AccessibilityTest : public ::testing::Test {
protected:
    // The skips come before anything is set up. A skip or a failed assertion here keeps the test
    // body from running, but TearDown still runs.
    void SetUp() override
    {
        python = pythonWithPyatspi();
        if (python.isEmpty())
            GTEST_SKIP() << "no Python with pyatspi (python3-pyatspi) is installed";
        if (QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("dbus-1/services/org.a11y.Bus.service"))
                .isEmpty())
            GTEST_SKIP() << "the accessibility bus (at-spi2-core) is not installed";
        if (!bus.start())
            GTEST_SKIP() << bus.error().toStdString();

        // The file manager's name is taken before the app starts, so the app's calls to it reach
        // fileManager from the beginning.
        QDBusConnection files = bus.connect(QStringLiteral("file-manager"));
        ASSERT_TRUE(files.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        ASSERT_TRUE(files.registerObject(
            QStringLiteral("/org/freedesktop/FileManager1"), &fileManager, QDBusConnection::ExportAllSlots));

        // Whatever the app opens in a browser is written down instead.
        const QString browser = scratch.filePath(QStringLiteral("browser"));
        // The shell's printf repeats its format for each argument, so two arguments add two lines.
        // The log is appended to, which keeps what earlier presses opened.
        QFile script(browser);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n")
                         .arg(scratch.filePath(QStringLiteral("opened")))
                         .toUtf8());
        // Closing writes out the buffered text, so the script is complete before anything runs it.
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // ... and it is the default application for web pages, videos and folders.
        const QDir home(app.home());
        // Unlike the folder for the defaults below, this one is made here, since opening a file
        // for writing does not create its parent folders.
        ASSERT_TRUE(home.mkpath(QStringLiteral("data/applications")));
        QFile entry(home.filePath(QStringLiteral("data/applications/pixmoth-test-opener.desktop")));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        // arg() replaces %1 with the script's path and leaves %u alone, because that is no
        // numbered marker. In a desktop entry, %u stands for the one URL or file to open.
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Opener\nExec=%1 %u\n"
                                   "MimeType=x-scheme-handler/http;x-scheme-handler/https;video/mp4;inode/directory;\n")
                        .arg(browser)
                        .toUtf8());
        entry.close();
        // The folder config has to exist already under the app's home, otherwise the open fails
        // and the assertion ends the setup.
        QFile defaults(home.filePath(QStringLiteral("config/mimeapps.list")));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        // The entry is named by its file name, so renaming pixmoth-test-opener.desktop above means
        // changing these four lines as well.
        defaults.write("[Default Applications]\n"
                       "x-scheme-handler/http=pixmoth-test-opener.desktop\n"
                       "x-scheme-handler/https=pixmoth-test-opener.desktop\n"
                       "video/mp4=pixmoth-test-opener.desktop\n"
                       "inode/directory=pixmoth-test-opener.desktop\n");
        defaults.close();

        // These changes reach the app only if they are made before app.start(), because a process
        // gets its environment when it starts.
        auto& environment = app.environment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        // Qt otherwise builds its accessibility side on Linux only when the desktop reports that
        // assistive technology is in use.
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        environment.insert(QStringLiteral("BROWSER"), browser);
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        // LANGUAGE, LC_ALL and LC_MESSAGES take precedence over LANG for messages. With them gone
        // LANG alone decides, which lets the language test switch by changing just that one.
        environment.remove(QStringLiteral("LANGUAGE"));
        environment.remove(QStringLiteral("LC_ALL"));
        environment.remove(QStringLiteral("LC_MESSAGES"));
        // The tests read these numbers back from the window: 390x844 appears as the label "390 ×
        // 844" and @30 as "30 Hz".
        environment.insert(QStringLiteral("PIXMOTH_DEMO_DEVICES"), QStringLiteral("Test Phone=390x844@30"));
        app.markQtMessages();
    }

    void TearDown() override
    {
        // Nothing runs after a skip in SetUp, or when the test has stopped the app itself, as the
        // language test does after each case.
        if (!app.isRunning())
            return;
        EXPECT_TRUE(app.stop());
    }

    // Returns void because gtest's ASSERT_ macros can only leave a function that has no result.
    void startApp()
    {
        ASSERT_TRUE(app.start()) << app.error().toStdString();
        // The status is polled first, since a request is far cheaper than a client run on the
        // whole tree.
        ASSERT_TRUE(waitUntil([&] { return status().value(QStringLiteral("connected")).toBool(); }, 30s));
        // The window registers with the accessibility bus once it is shown.
        ASSERT_TRUE(waitUntil([&] { return !nodes(tree(), QStringLiteral("push button")).isEmpty(); }, 60s))
            << lastClientError.toStdString();
    }

    QJsonObject status() { return exchange(AppProcess::port, requestBytes("GET", "/status")).json().object(); }

    // The exit code stays -1 when the client did not finish, so act() reports a hung client as a
    // failure.
    struct ClientResult {
        int exitCode = -1;
        QByteArray output;
    };

    // Blocks without running the event loop, so calls to fileManager that arrive meanwhile are
    // handled only when events run again.
    ClientResult client(const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(clientEnvironment());
        process.start(python, QStringList{ clientScript } + arguments);
        ClientResult result;
        // After kill(), the second wait lets the process really end before the QProcess is
        // destroyed.
        if (!process.waitForFinished(90000)) {
            process.kill();
            process.waitForFinished();
            lastClientError = QStringLiteral("the AT-SPI client hung");
            return result;
        }
        result.exitCode = process.exitCode();
        result.output = process.readAllStandardOutput();
        // Overwritten by every run, successful ones included, so it belongs to the latest client
        // call only.
        lastClientError = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // Starts from the test's own environment and not the app's, so settings such as the app's LANG
    // do not apply to the client.
    QProcessEnvironment clientEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        // The bus address comes from our session bus, never from a display another run left it on.
        environment.remove(QStringLiteral("DISPLAY"));
        // An inherited address would send the client to another accessibility bus than the one the
        // app is on.
        environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        return environment;
    }

    // A client that fails without output gives an empty object, so polls see no nodes and try
    // again.
    QJsonObject treeDocument()
    {
        const ClientResult result = client({ QStringLiteral("tree"), appName });
        return QJsonDocument::fromJson(result.output).object();
    }
    // Each call runs the client anew. Take one result and search it when several checks have to
    // describe the same moment.
    QJsonObject tree() { return treeDocument().value(QStringLiteral("tree")).toObject(); }

    // The client receives role, name and action in this order, and only exit code 0 counts as
    // success. The effect in the app may come later, so callers wait for it.
    bool act(const QString& role, const QString& name, const QString& action)
    {
        const ClientResult result = client({ QStringLiteral("do"), appName, role, name, action });
        return result.exitCode == 0;
    }

    QStringList opened() const
    {
        QFile log(scratch.filePath(QStringLiteral("opened")));
        // The script creates the log when it first runs, so a missing file means that nothing has
        // been opened yet.
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Looks for items only inside the list named Recordings, so list items elsewhere do not count.
    // No such list gives the same empty result as a list without items.
    QList<QJsonObject> recordingItems()
    {
        const QJsonObject root = tree();
        const QList<QJsonObject> lists = nodes(root, QStringLiteral("list"), QStringLiteral("Recordings"));
        if (lists.size() != 1)
            return {};
        return nodes(lists.front(), QStringLiteral("list item"));
    }

    // Records a couple of seconds through the record button's Press, as a screen reader would.
    void recordThroughPress()
    {
        // The steps depend on each other: each press needs a button that exists under that name
        // only in the matching state.
        ASSERT_TRUE(act(QStringLiteral("push button"), QStringLiteral("Start Recording"), QStringLiteral("Press")))
            << lastClientError.toStdString();
        ASSERT_TRUE(waitUntil([&] { return status().value(QStringLiteral("recording")).toBool(); }, 20s));
        // At least one second has to be recorded before the stop, so that the file has some
        // length.
        ASSERT_TRUE(waitUntil(
            [&] { return status().value(QStringLiteral("duration")).toDouble() >= 1; }, 20s));
        ASSERT_TRUE(act(QStringLiteral("push button"), QStringLiteral("Stop Recording"), QStringLiteral("Press")))
            << lastClientError.toStdString();
        // Relies on /status sending an explicit null while there is no file: isNull() is false for
        // a key that is absent, which would end the wait at once.
        ASSERT_TRUE(waitUntil([&] { return !status().value(QStringLiteral("lastFile")).isNull(); }, 30s));
        // The count has to be exactly one, so this expects a save folder that started empty and
        // suits one call per test.
        ASSERT_TRUE(waitUntil([&] { return recordingItems().size() == 1; }, 30s));
    }

    // Without spaces: its path goes into a desktop entry's command line.
    QTemporaryDir scratch{ QDir::tempPath() + QStringLiteral("/pixmoth-a11y-XXXXXX") };
    // Members are destroyed in reverse order, so app goes before fileManager and the bus it talks
    // to, and scratch, which holds the opener script, goes last.
    PrivateSessionBus bus{ PrivateSessionBus::Services::installed };
    FileManagerStandIn fileManager;
    AppProcess app;
    QString python;
    // The macro has to be a string literal supplied by the build; it is the path of the Python
    // script that client() runs.
    const QString clientScript = QStringLiteral(PIXMOTH_ATSPI_CLIENT);
    QString lastClientError;
};

// Headings are compared as a complete list in tree order, while labels and buttons only have to
// include the given texts.
TEST_F(AccessibilityTest, OneApplicationShowsItsTextsWithTheirRoles)
{
    startApp();
    // Everything below is checked against this one snapshot.
    const QJsonObject document = treeDocument();
    // The whole list is compared, so a second application registered on the accessibility bus
    // fails the test too.
    EXPECT_EQ(strings(document.value(QStringLiteral("apps"))), QStringList{ appName });
    const QJsonObject root = document.value(QStringLiteral("tree")).toObject();

    EXPECT_EQ(names(nodes(root, QStringLiteral("heading"))),
        (QStringList{ QStringLiteral("Device"), QStringLiteral("Studio"), QStringLiteral("Recordings") }));
    const QStringList labels = names(nodes(root, QStringLiteral("label")));
    for (const QString& text : { QStringLiteral("Pixmoth Mirror"), QStringLiteral("Mirroring"), QStringLiteral("Model"),
             QStringLiteral("Test Phone"), QStringLiteral("Screen"), QString::fromUtf8("390 × 844"),
             QStringLiteral("Refresh"), QStringLiteral("30 Hz"), QStringLiteral("0:00"),
             QStringLiteral("Record  Ctrl+R"), QStringLiteral("Your recordings will appear here.") })
        EXPECT_TRUE(labels.contains(text)) << text.toStdString() << " not in " << labels.join(u'|').toStdString();
    const QStringList buttons = names(nodes(root, QStringLiteral("push button")));
    for (const QString& text :
        { QStringLiteral("Start Recording"), QStringLiteral("Open Pixmoth Studio"), QStringLiteral("Save folder") })
        EXPECT_TRUE(buttons.contains(text)) << text.toStdString() << " not in " << buttons.join(u'|').toStdString();
}

// Every button's Press does what a click does.
TEST_F(AccessibilityTest, PressDoesWhatAClickDoes)
{
    startApp();
    ASSERT_TRUE(act(QStringLiteral("push button"), QStringLiteral("Open Pixmoth Studio"), QStringLiteral("Press")));
    EXPECT_TRUE(waitUntil([&] { return opened().contains(QStringLiteral("https://studio.pixmoth.app")); }, 20s))
        << opened().join(u' ').toStdString();

    // The button is named with the short form of the folder, while the opener's log has the full
    // path or URL.
    const QString folder = app.saveFolder();
    ASSERT_TRUE(act(QStringLiteral("push button"), QStringLiteral("~/Videos/Pixmoth Mirror"), QStringLiteral("Press")));
    EXPECT_TRUE(waitUntil(
        [&] {
            const QStringList lines = opened();
            return std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
                return QDir::cleanPath(QUrl::fromUserInput(line).toLocalFile()) == QDir::cleanPath(folder);
            });
        },
        20s))
        << opened().join(u' ').toStdString();

    recordThroughPress();
    const QString file = status().value(QStringLiteral("lastFile")).toString();
    // The file manager is given encoded URLs, where a space is written as %20, so the expected one
    // is encoded fully before the comparison.
    const QString fileURL = QUrl::fromLocalFile(QDir(app.saveFolder()).filePath(file)).toString(QUrl::FullyEncoded);
    // The saved toast's own button, while it shows.
    ASSERT_TRUE(act(QStringLiteral("push button"), QStringLiteral("Show in Folder"), QStringLiteral("Press")))
        << lastClientError.toStdString();
    EXPECT_TRUE(waitUntil([&] { return fileManager.shown.contains(fileURL); }, 20s))
        << fileManager.shown.join(u' ').toStdString() << " lacks " << fileURL.toStdString();
}

TEST_F(AccessibilityTest, RecordingsAreAListOfItemsWithTheirActions)
{
    startApp();
    recordThroughPress();
    const QString file = status().value(QStringLiteral("lastFile")).toString();
    ASSERT_FALSE(file.isEmpty());
    // The length joins the name once the file's details are read.
    static const QRegularExpression spoken(QStringLiteral("^(Now|\\d+ seconds? ago), \\d:\\d\\d, [\\d.]+ kB$"));
    // Kept outside the lambda so that the last item seen serves the failure message and the checks
    // below. A name such as "3 seconds ago, 0:02, 85.3 kB" matches.
    QJsonObject item;
    const bool named = waitUntil(
        [&] {
            const QList<QJsonObject> items = recordingItems();
            // Without exactly one item the name is empty, which does not match, so the wait goes
            // on.
            item = items.size() == 1 ? items.front() : QJsonObject();
            return spoken.match(item.value(QStringLiteral("name")).toString()).hasMatch();
        },
        30s);
    EXPECT_TRUE(named) << item.value(QStringLiteral("name")).toString().toStdString();
    EXPECT_EQ(item.value(QStringLiteral("description")).toString(), file);
    // The order counts here as well as the names.
    EXPECT_EQ(strings(item.value(QStringLiteral("actions"))),
        (QStringList{ QStringLiteral("Open"), QStringLiteral("Show in Folder"), QStringLiteral("Move to Trash") }));

    // Any item: there is one, and its name ages by the second.
    const QString itemName = QStringLiteral("*");
    const QString path = QDir(app.saveFolder()).filePath(file);
    ASSERT_TRUE(act(QStringLiteral("list item"), itemName, QStringLiteral("Show in Folder")));
    EXPECT_TRUE(waitUntil(
        [&] { return fileManager.shown.contains(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)); }, 20s))
        << fileManager.shown.join(u' ').toStdString();
    ASSERT_TRUE(act(QStringLiteral("list item"), itemName, QStringLiteral("Open")));
    // Compares with the exact path; as above, the log line may be a path or a file URL.
    const auto openedFile = [&] {
        const QStringList lines = opened();
        return std::any_of(lines.begin(), lines.end(),
            [&](const QString& line) { return QUrl::fromUserInput(line).toLocalFile() == path; });
    };
    EXPECT_TRUE(waitUntil(openedFile, 20s)) << opened().join(u' ').toStdString();
    // Comes last because the other two actions need the file in its place.
    ASSERT_TRUE(act(QStringLiteral("list item"), itemName, QStringLiteral("Move to Trash")));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(path); }, 20s));
    EXPECT_TRUE(waitUntil([&] { return recordingItems().isEmpty(); }, 20s));
}

// The toast is an alert: showing it is an event a screen reader speaks.
TEST_F(AccessibilityTest, TheSavedToastIsAnnounced)
{
    startApp();
    // Runs beside the test instead of through client(), which would block until the listener ends,
    // before any recording could start.
    QProcess listener;
    listener.setProcessEnvironment(clientEnvironment());
    listener.start(python,
        { clientScript, QStringLiteral("listen"), appName, QStringLiteral("object:state-changed:showing"),
            QStringLiteral("alert") });
    // The listener prints a line once it is ready. Recording before that could show the toast
    // while nobody listens, and the event would be lost.
    ASSERT_TRUE(waitUntil([&] { return listener.canReadLine(); }, 60s)) << listener.readAllStandardError().toStdString();
    ASSERT_EQ(listener.readLine().trimmed(), "listening");
    recordThroughPress();
    const bool heard = waitUntil([&] { return listener.canReadLine(); }, 30s);
    // The listener is ended before the assertion leaves the test, so it does not go on waiting.
    if (!heard) {
        listener.kill();
        listener.waitForFinished();
    }
    ASSERT_TRUE(heard);
    const QJsonObject event = QJsonDocument::fromJson(listener.readLine()).object();
    // For a state change, 1 means that the state was set and 0 that it was cleared, so this is the
    // toast appearing.
    EXPECT_EQ(event.value(QStringLiteral("detail")).toInt(), 1);
    EXPECT_TRUE(event.value(QStringLiteral("source")).toObject().value(QStringLiteral("name")).toString().startsWith(
        QStringLiteral("Saved")))
        << QJsonDocument(event).toJson().toStdString();
    // Gives the listener time to end by itself; the result does not affect the test.
    listener.waitForFinished(10000);
}

// A German user gets the window in German; the C locale gets the English texts.
TEST_F(AccessibilityTest, TheWindowSpeaksTheUsersLanguage)
{
    struct Case {
        const char* lang;
        const char* heading;
        const char* status;
        const char* button;
        const char* menu;
    };
    const Case cases[] = {
        { "de_DE.UTF-8", "Gerät", "Spiegelung läuft", "Aufnahme starten", "Datei" },
        { "C.UTF-8", "Device", "Mirroring", "Start Recording", "File" },
    };
    // The German locale is built for this test where the machine has its sources.
    QTemporaryDir locales;
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
        { QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
            QDir(locales.path()).filePath(QStringLiteral("de_DE.UTF-8")) });
    // The exit code is left out because localedef can return non-zero for warnings although it
    // wrote the locale. The folder it should have made decides.
    if (!localedef.waitForFinished(120000) || localedef.exitStatus() != QProcess::NormalExit
        || !QFileInfo::exists(QDir(locales.path()).filePath(QStringLiteral("de_DE.UTF-8"))))
        GTEST_SKIP() << "the de_DE locale cannot be built here (localedef and the locales package)";
    // LOCPATH tells glibc where to look for locales, so the app finds the German one without it
    // being installed.
    app.environment().insert(QStringLiteral("LOCPATH"), locales.path());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        // Set before startApp, and again for each case, because only a newly started process picks
        // it up.
        app.environment().insert(QStringLiteral("LANG"), QString::fromLatin1(c.lang));
        startApp();
        // The window's controls reach the bus one after another: the first push button may come
        // before the record button.
        EXPECT_TRUE(waitUntil(
            [&] { return names(nodes(tree(), QStringLiteral("push button"))).contains(QString::fromUtf8(c.button)); },
            30s))
            << lastClientError.toStdString();
        const QJsonObject root = tree();
        EXPECT_TRUE(names(nodes(root, QStringLiteral("heading"))).contains(QString::fromUtf8(c.heading)));
        EXPECT_TRUE(names(nodes(root, QStringLiteral("label"))).contains(QString::fromUtf8(c.status)));
        EXPECT_TRUE(names(nodes(root, QStringLiteral("push button"))).contains(QString::fromUtf8(c.button)));
        EXPECT_TRUE(names(nodes(root, QStringLiteral("menu bar"))).contains(QString::fromUtf8(c.menu)))
            << names(nodes(root, QStringLiteral("menu bar"))).join(u',').toStdString();
        // The next case uses the same port and application name, so this app has to be gone before
        // another starts.
        ASSERT_TRUE(app.stop());
    }
}

} // namespace
} // namespace pixmoth::test

#include "AccessibilityTest.moc"
