/*
 * Installs the built app into a temporary prefix and packs it as a Debian package, then examines
 * both results with the system's own tools. Each external program goes through run(), which
 * returns its success and its merged output for the checks to search. Both tests share the list of
 * installed files and the lookup of the folder chooser module, once below the prefix and once
 * below the unpacked package's usr folder. The package's dependencies are compared with the groups
 * that scripts/install-deps.sh lists. An ASSERT guards each step whose result the later ones read,
 * while an EXPECT lets the remaining checks go on.
 */
#include "ui/DesktopFolderChooser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// ok means that the program ended by itself with exit code 0; text is kept on failure too, for the
// message.
struct Output {
    bool ok = false;
    QString text;
};

// Blocks until the program ends or timeoutMs runs out. A program that can't be started also counts
// as not finished, and its error string is added to the text, so a tool that isn't installed shows
// up in the failure message.
Output run(const QString& program, const QStringList& arguments, int timeoutMs = 120000)
{
    QProcess process;
    // Warnings often go to standard error. Merging the channels brings them into text, where the
    // checks for empty or exact output can see them.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Output out;
    const bool finished = process.waitForFinished(timeoutMs);
    out.text = QString::fromUtf8(process.readAll());
    if (!finished)
        out.text += QStringLiteral("\n(did not finish: %1)").arg(process.errorString());
    out.ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return out;
}

std::string describe(const QString& program, const Output& out)
{
    return (program + QStringLiteral(": ") + out.text).toStdString();
}

// Paths relative to the install prefix. The tests pick the program, desktop file, metainfo and man
// page by the indexes 0, 1, 3 and 4, so a new entry belongs at the end.
const QStringList installedFiles{
    QStringLiteral("bin/pixmoth-mirror"),
    QStringLiteral("share/applications/app.pixmoth.Mirror.desktop"),
    QStringLiteral("share/icons/hicolor/scalable/apps/app.pixmoth.Mirror.svg"),
    QStringLiteral("share/metainfo/app.pixmoth.Mirror.metainfo.xml"),
    QStringLiteral("share/man/man1/pixmoth-mirror.1.gz"),
    QStringLiteral("share/doc/pixmoth-mirror/copyright"),
    QStringLiteral("share/doc/pixmoth-mirror/changelog.gz"),
    QStringLiteral("share/doc/pixmoth-mirror/API.md"),
};

// Asks the install script for one group and returns its package names, one per output line. The
// check inside doesn't end the calling test, which goes on with whatever was printed.
QStringList packageGroup(const QString& group)
{
    const Output listed
        = run(QStringLiteral(PIXMOTH_SOURCE_DIR "/scripts/install-deps.sh"), { QStringLiteral("--list"), group });
    EXPECT_TRUE(listed.ok) << listed.text.toStdString();
    return listed.text.trimmed().split(u'\n', Qt::SkipEmptyParts);
}

// The folder chooser module where the installed app in `prefix` looks for it first, or empty.
QString installedFolderChooser(const QString& prefix)
{
    const QString path
        = QDir::cleanPath(pixmoth::ui::DesktopFolderChooser::modulePaths(prefix + QStringLiteral("/bin")).constFirst());
    // The path was cleaned first, so one that climbs out of the prefix with ".." fails the prefix
    // comparison. Without that comparison a module elsewhere on the build machine could stand in
    // for the installed one.
    return QFileInfo(path).isFile() && path.startsWith(prefix + u'/') ? path : QString();
}

// "libc6 (>= 2.34), qt6-qpa-plugins" -> { "libc6", "qt6-qpa-plugins" }
QStringList packageNames(const QString& field)
{
    QStringList names;
    // What stands before the first space is kept, so versions fall away and "a | b" gives just a.
    // An empty field gives an empty list.
    for (const QString& entry : field.trimmed().split(u',', Qt::SkipEmptyParts))
        names << entry.trimmed().section(u' ', 0, 0);
    return names;
}

TEST(Packaging, InstallGivesADesktopAppThatTheValidatorsAccept)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const Output install = run(QStringLiteral(PIXMOTH_CMAKE),
        { QStringLiteral("--install"), QStringLiteral(PIXMOTH_BUILD_DIR), QStringLiteral("--prefix"), prefix.path() });
    // Everything below reads the installed files, so a failed install ends the test here.
    ASSERT_TRUE(install.ok) << describe(QStringLiteral("cmake --install"), install);
    for (const QString& file : installedFiles)
        EXPECT_TRUE(QFileInfo::exists(prefix.filePath(file))) << file.toStdString();
    // The module the app loads for the folder chooser, where the installed app finds it, and no
    // more executable than a library needs be.
    const QString module = installedFolderChooser(prefix.path());
    ASSERT_FALSE(module.isEmpty());
    EXPECT_FALSE(QFileInfo(module).isExecutable()) << module.toStdString();

    const QString desktop = prefix.filePath(installedFiles[1]);
    const Output desktopCheck = run(QStringLiteral("desktop-file-validate"), { desktop });
    // The validator must print nothing as well as succeed, so a warning that leaves the exit code
    // at 0 fails the test too.
    EXPECT_TRUE(desktopCheck.ok && desktopCheck.text.trimmed().isEmpty())
        << describe(QStringLiteral("desktop-file-validate"), desktopCheck);
    const Output metainfoCheck = run(QStringLiteral("appstreamcli"),
        { QStringLiteral("validate"), QStringLiteral("--no-net"), prefix.filePath(installedFiles[3]) });
    EXPECT_TRUE(metainfoCheck.ok) << describe(QStringLiteral("appstreamcli"), metainfoCheck);
    // -l formats the given file instead of looking up a page by name. The formatted text is
    // searched again further down.
    const Output manCheck = run(QStringLiteral("man"),
        { QStringLiteral("-l"), QStringLiteral("--warnings"), prefix.filePath(installedFiles[4]) });
    EXPECT_TRUE(manCheck.ok && manCheck.text.contains(QStringLiteral("--version")))
        << describe(QStringLiteral("man"), manCheck);
    // The man page names the environment --help names, the settings file and the API's description.
    const Output help = run(prefix.filePath(installedFiles[0]), { QStringLiteral("--help") });
    // Takes all that follows the heading. Without the heading the section is empty, and the next
    // line stops the test.
    const QString environment = help.text.section(QStringLiteral("\nEnvironment:\n"), 1);
    ASSERT_FALSE(environment.isEmpty()) << help.text.toStdString();
    // Matches lines indented by exactly two spaces that begin with a name in capitals and
    // underscores: "  XDG_VIDEOS_DIR  text" gives XDG_VIDEOS_DIR. Deeper indented continuation
    // lines are passed over.
    const QRegularExpression variable(QStringLiteral("^  ([A-Z_]+) "), QRegularExpression::MultilineOption);
    int variables = 0;
    for (const QRegularExpressionMatch& match : variable.globalMatch(environment)) {
        ++variables;
        EXPECT_TRUE(manCheck.text.contains(match.captured(1))) << match.captured(1).toStdString();
    }
    // Keeps the loop from passing without having compared anything, should the layout of the help
    // text change.
    EXPECT_GT(variables, 5);
    for (const char* text :
        { "ENVIRONMENT", "FILES", "Pixmoth Mirror.conf", "XDG_VIDEOS_DIR", "/usr/share/doc/pixmoth-mirror/API.md" })
        EXPECT_TRUE(manCheck.text.contains(QLatin1String(text))) << text;

    // The desktop file starts what was installed and names the installed icon.
    QFile entry(desktop);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    // The line breaks on both sides demand the whole line, so an added argument such as
    // "Exec=pixmoth-mirror %U" would not match.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=pixmoth-mirror\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=app.pixmoth.Mirror\n")));

    const Output version = run(prefix.filePath(installedFiles[0]), { QStringLiteral("--version") });
    EXPECT_TRUE(version.ok) << describe(QStringLiteral("pixmoth-mirror --version"), version);
    // Compares the entire merged output, so a stray warning on standard error fails this as well.
    EXPECT_EQ(version.text, QStringLiteral("Pixmoth Mirror %1\n").arg(QStringLiteral(PIXMOTH_VERSION)));
}

// What a Debian packager checks: lintian, the dependencies, a stripped and hardened binary.
TEST(Packaging, DebianPackagePassesLintianWithDependenciesFromTheBinary)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const Output pack = run(QStringLiteral(PIXMOTH_CPACK),
        { QStringLiteral("--config"), QStringLiteral(PIXMOTH_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"),
            work.path() });
    ASSERT_TRUE(pack.ok) << describe(QStringLiteral("cpack"), pack);
    const QStringList debs = QDir(work.path()).entryList({ QStringLiteral("*.deb") }, QDir::Files);
    // The name of the package file is taken from the front of this list, so there has to be
    // exactly one.
    ASSERT_EQ(debs.size(), 1) << pack.text.toStdString();
    const QString deb = work.filePath(debs.front());
    EXPECT_TRUE(debs.front().startsWith(QStringLiteral("pixmoth-mirror_%1").arg(QStringLiteral(PIXMOTH_VERSION))))
        << debs.front().toStdString();

    // Shared libraries as dpkg-shlibdeps found them (with versions), the rest by name.
    const Output depends = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-f"), deb, QStringLiteral("Depends") });
    ASSERT_TRUE(depends.ok) << describe(QStringLiteral("dpkg-deb"), depends);
    const QStringList dependencies = packageNames(depends.text);
    EXPECT_TRUE(dependencies.contains(QStringLiteral("libc6"))) << depends.text.toStdString();
    // Searched in the raw field because packageNames() drops the version, which is the point of
    // this check.
    EXPECT_TRUE(depends.text.contains(QStringLiteral("libqt6core6 (>= "))) << depends.text.toStdString();
    for (const QString& package :
        packageGroup(QStringLiteral("libraries")) + packageGroup(QStringLiteral("components")))
        EXPECT_TRUE(dependencies.contains(package)) << package.toStdString();
    const Output recommends
        = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-f"), deb, QStringLiteral("Recommends") });
    // Both lists must agree in order too, not just in content.
    EXPECT_EQ(packageNames(recommends.text), packageGroup(QStringLiteral("recommended")));
    for (const QString& package : packageGroup(QStringLiteral("build")) + packageGroup(QStringLiteral("test")))
        EXPECT_FALSE(dependencies.contains(package)) << package.toStdString();

    const Output contents = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-c"), deb });
    ASSERT_TRUE(contents.ok) << describe(QStringLiteral("dpkg-deb -c"), contents);
    for (const QString& file : installedFiles)
        EXPECT_TRUE(contents.text.contains(QStringLiteral("./usr/") + file)) << file.toStdString();

    const QString unpacked = work.filePath(QStringLiteral("unpacked"));
    // The checks below look at the binary as it is shipped, not at the one in the build folder.
    ASSERT_TRUE(run(QStringLiteral("dpkg-deb"), { QStringLiteral("-x"), deb, unpacked }).ok);
    const QString binary = unpacked + QStringLiteral("/usr/bin/pixmoth-mirror");
    EXPECT_FALSE(installedFolderChooser(unpacked + QStringLiteral("/usr")).isEmpty());
    const Output dynamic = run(QStringLiteral("readelf"),
        { QStringLiteral("--dynamic"), QStringLiteral("--program-headers"), QStringLiteral("--wide"), binary });
    ASSERT_TRUE(dynamic.ok) << describe(QStringLiteral("readelf"), dynamic);
    // Either entry would make the loader search folders recorded at link time before the system's
    // default ones.
    EXPECT_FALSE(dynamic.text.contains(QStringLiteral("RUNPATH")) || dynamic.text.contains(QStringLiteral("(RPATH)")))
        << dynamic.text.toStdString();
    // GNU_RELRO is a program header and BIND_NOW a dynamic entry, hence the two options given to
    // readelf. Together they have symbols resolved at load time and the relocation tables made
    // read-only afterwards.
    EXPECT_TRUE(dynamic.text.contains(QStringLiteral("GNU_RELRO")));
    EXPECT_TRUE(dynamic.text.contains(QStringLiteral("BIND_NOW")));
    const Output sections
        = run(QStringLiteral("readelf"), { QStringLiteral("--sections"), QStringLiteral("--wide"), binary });
    EXPECT_FALSE(
        sections.text.contains(QStringLiteral(".debug_info")) || sections.text.contains(QStringLiteral(".symtab")))
        << "not stripped";

    // Stands after the other checks so that they run on machines without lintian as well.
    if (QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty())
        GTEST_SKIP() << "lintian is not installed (scripts/install-deps.sh test)";
    // Not one tag, down to the pedantic and informational ones.
    const Output lint = run(QStringLiteral("lintian"),
        { QStringLiteral("--pedantic"), QStringLiteral("--info"), QStringLiteral("--no-tag-display-limit"), deb },
        300000);
    EXPECT_TRUE(lint.ok) << describe(QStringLiteral("lintian"), lint);
    // A tag line starts with its severity letter, as in "W: pixmoth-mirror: ...", while the
    // explanations that --info adds start with "N:" and are passed over. Tags are collected apart
    // from the exit code because lintian can report warnings and still succeed.
    const QRegularExpression tag(QStringLiteral("^[EWIPX]: "));
    QStringList complaints;
    for (const QString& line : lint.text.split(u'\n'))
        if (tag.match(line).hasMatch())
            complaints << line;
    EXPECT_TRUE(complaints.isEmpty()) << complaints.join(u'\n').toStdString();
}

} // namespace
