/*
 * Installs and packages an existing build with the real command-line tools and checks what a user
 * would get. run starts a tool and collects its result, and describe puts the tool's name before
 * its output for failure messages. The first test installs into a temporary prefix, validates the
 * files there and starts the installed program. The second builds a Debian package and compares
 * its dependencies with the groups that the install script lists. Both need a build tree, whose
 * path comes in as a macro like the version and the tool paths.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Output {
    bool ok = false;
    QString text;
};

// Runs a program to its end. ok needs all three: finished within timeoutMs, no crash, exit code 0.
// waitForFinished also returns false when the program could not be started, so a missing tool
// gives ok false with the reason in the text. A program that is still running is killed when the
// QProcess goes out of scope.
Output run(const QString& program, const QStringList& arguments, int timeoutMs = 120000)
{
    QProcess process;
    // With stderr merged in, a failure message also shows what the tool complained about.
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

// The order matters: the install test picks the program as 0, the desktop file as 1, the metainfo
// as 3 and the man page as 4.
const QStringList installedFiles{
    QStringLiteral("bin/pixmoth-mirror"),
    QStringLiteral("share/applications/app.pixmoth.Mirror.desktop"),
    QStringLiteral("share/icons/hicolor/scalable/apps/app.pixmoth.Mirror.svg"),
    QStringLiteral("share/metainfo/app.pixmoth.Mirror.metainfo.xml"),
    QStringLiteral("share/man/man1/pixmoth-mirror.1"),
};

TEST(Packaging, InstallGivesADesktopAppThatTheValidatorsAccept)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const Output install = run(QStringLiteral(PIXMOTH_CMAKE),
        { QStringLiteral("--install"), QStringLiteral(PIXMOTH_BUILD_DIR), QStringLiteral("--prefix"), prefix.path() });
    ASSERT_TRUE(install.ok) << describe(QStringLiteral("cmake --install"), install);
    for (const QString& file : installedFiles)
        EXPECT_TRUE(QFileInfo::exists(prefix.filePath(file))) << file.toStdString();

    const QString desktop = prefix.filePath(installedFiles[1]);
    const Output desktopCheck = run(QStringLiteral("desktop-file-validate"), { desktop });
    // A warning need not change the exit code, so the output has to be empty as well.
    EXPECT_TRUE(desktopCheck.ok && desktopCheck.text.trimmed().isEmpty())
        << describe(QStringLiteral("desktop-file-validate"), desktopCheck);
    // With --no-net the result does not depend on whether the links in the metainfo can be
    // reached.
    const Output metainfoCheck = run(QStringLiteral("appstreamcli"),
        { QStringLiteral("validate"), QStringLiteral("--no-net"), prefix.filePath(installedFiles[3]) });
    EXPECT_TRUE(metainfoCheck.ok) << describe(QStringLiteral("appstreamcli"), metainfoCheck);
    // -l takes a file path instead of searching the installed manuals. Finding --version in the
    // output shows that the page was really rendered.
    const Output manCheck = run(QStringLiteral("man"), { QStringLiteral("-l"), QStringLiteral("--warnings"), prefix.filePath(installedFiles[4]) });
    EXPECT_TRUE(manCheck.ok && manCheck.text.contains(QStringLiteral("--version")))
        << describe(QStringLiteral("man"), manCheck);

    // The desktop file starts what was installed and names the installed icon.
    QFile entry(desktop);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    // The newlines on both sides force a whole-line match, so a TryExec line or an Exec line with
    // arguments would not pass.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=pixmoth-mirror\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=app.pixmoth.Mirror\n")));

    const Output version = run(prefix.filePath(installedFiles[0]), { QStringLiteral("--version") });
    EXPECT_TRUE(version.ok) << describe(QStringLiteral("pixmoth-mirror --version"), version);
    // Since run merges stderr, equality also means that the program printed no warnings.
    EXPECT_EQ(version.text, QStringLiteral("Pixmoth Mirror %1\n").arg(QStringLiteral(PIXMOTH_VERSION)));
}

TEST(Packaging, DebianPackageDependsOnTheRuntimeGroupOnly)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // -B sends the package to the temporary folder, so a .deb from an earlier run cannot be picked
    // up.
    const Output pack = run(QStringLiteral(PIXMOTH_CPACK),
        { QStringLiteral("--config"), QStringLiteral(PIXMOTH_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"),
            work.path() });
    ASSERT_TRUE(pack.ok) << describe(QStringLiteral("cpack"), pack);
    const QStringList debs = QDir(work.path()).entryList({ QStringLiteral("*.deb") }, QDir::Files);
    ASSERT_EQ(debs.size(), 1) << pack.text.toStdString();
    const QString deb = work.filePath(debs.front());
    // Just the start is compared, which leaves open what follows the version in the file name.
    EXPECT_TRUE(debs.front().startsWith(QStringLiteral("pixmoth-mirror_%1").arg(QStringLiteral(PIXMOTH_VERSION))))
        << debs.front().toStdString();

    const Output runtime = run(QStringLiteral(PIXMOTH_SOURCE_DIR "/scripts/install-deps.sh"),
        { QStringLiteral("--list"), QStringLiteral("runtime") });
    ASSERT_TRUE(runtime.ok) << runtime.text.toStdString();
    const Output build = run(QStringLiteral(PIXMOTH_SOURCE_DIR "/scripts/install-deps.sh"),
        { QStringLiteral("--list"), QStringLiteral("build"), QStringLiteral("test") });
    ASSERT_TRUE(build.ok) << build.text.toStdString();

    const Output depends = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-f"), deb, QStringLiteral("Depends") });
    ASSERT_TRUE(depends.ok) << describe(QStringLiteral("dpkg-deb"), depends);
    // The package lists its dependencies as "a, b" and the script prints one per line, so both are
    // split and sorted before comparing. A version condition would stay part of its entry and
    // break the match.
    QStringList listed = depends.text.trimmed().split(QStringLiteral(", "));
    QStringList expected = runtime.text.trimmed().split(u'\n');
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed, expected);
    // A package listed both for runtime and for build or test fails here, so the groups must not
    // overlap.
    for (const QString& package : build.text.trimmed().split(u'\n'))
        EXPECT_FALSE(listed.contains(package)) << package.toStdString();

    const Output contents = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-c"), deb });
    ASSERT_TRUE(contents.ok) << describe(QStringLiteral("dpkg-deb -c"), contents);
    // The package installs below /usr, and dpkg-deb lists its paths with a leading "./".
    for (const QString& file : installedFiles)
        EXPECT_TRUE(contents.text.contains(QStringLiteral("./usr/") + file)) << file.toStdString();
}

} // namespace
