/*
 * Splits a test program started as root into a waiting parent and an unprivileged child that works
 * in a scratch folder of its own. runAsNormalUser then returns in both processes: in the child
 * with both result fields empty, so that the caller goes on to the tests, and in the parent with
 * either parentExit or unavailable set. A pipe tells the parent how the switch went: text in it is
 * the reason for a failure, and an end without text means the child got through. When not root,
 * the call returns at once with both fields empty.
 */
#include "support/NormalUser.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pixmoth::test {

namespace {

struct Account {
    uid_t uid = 0;
    gid_t gid = 0;
};

// Reads errno, so it has to come right after the failed call, before anything else can change it.
QString systemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
}

bool giveTo(const QString& path, const Account& account)
{
    return ::chown(QFile::encodeName(path).constData(), account.uid, account.gid) == 0;
}

// Copies what the child saved into the folder the run asked for (as root, who may write there).
void copyTree(const QString& from, const QString& to)
{
    QDirIterator files(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        // Keeps the layout below the folder: from/a/b.png lands in to/a/b.png, with the folder a
        // made on the way.
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
        QDir().mkpath(QFileInfo(target).path());
        // QFile::copy refuses to overwrite, so a file left by an earlier run has to go first.
        QFile::remove(target);
        QFile::copy(file, target);
    }
}

// In the child: become the account for good, or say why not. Writes the reason to `report`.
bool becomeUser(const Account& account, int report)
{
    QString reason;
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups. The last step tries to get root back and counts success as a failure of the switch.
    if (::setgroups(0, nullptr) != 0)
        reason = systemError("setgroups");
    else if (::setgid(account.gid) != 0)
        reason = systemError("setgid");
    else if (::setuid(account.uid) != 0)
        reason = systemError("setuid");
    else if (::setuid(0) == 0)
        reason = QStringLiteral("root could be regained after dropping to uid %1").arg(account.uid);
    if (!reason.isEmpty()) {
        const QByteArray text = reason.toUtf8();
        [[maybe_unused]] const ssize_t written = ::write(report, text.constData(), size_t(text.size()));
        return false;
    }
    // Dropping credentials cleared it: end with the parent, whatever ends the parent.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    return true;
}

} // namespace

NormalUserSwitch runAsNormalUser(int argc, char* argv[])
{
    NormalUserSwitch result;
    if (::geteuid() != 0)
        return result;
    // Listing runs no test, so it needs no other user.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return result;

    const QByteArray name
        = qEnvironmentVariableIsEmpty("PIXMOTH_TEST_USER") ? QByteArray("nobody") : qgetenv("PIXMOTH_TEST_USER");
    const passwd* entry = ::getpwnam(name.constData());
    // An account with uid 0 is turned down too, since switching to it would drop nothing.
    if (!entry || entry->pw_uid == 0) {
        result.unavailable = QStringLiteral("no unprivileged user '%1' to run the app as").arg(QString::fromUtf8(name));
        return result;
    }
    // Copied because getpwnam returns static storage that a later lookup may overwrite.
    const Account account{ entry->pw_uid, entry->pw_gid };

    // Root's temporary folder may be closed to others; the child gets a folder of its own in it.
    QByteArray templ = QFile::encodeName(QDir::temp().filePath(QStringLiteral("pixmoth-normal-user-XXXXXX")));
    // mkdtemp writes the final name into templ and makes the folder with access for its owner
    // only, which is why it is then given to the account.
    if (!::mkdtemp(templ.data())) {
        result.unavailable = systemError("mkdtemp");
        return result;
    }
    const QDir own(QFile::decodeName(templ));
    bool prepared = giveTo(own.path(), account);
    for (const char* folder : { "home", "tmp", "artifacts" }) {
        prepared = prepared && own.mkdir(QString::fromLatin1(folder));
        prepared = prepared && giveTo(own.filePath(QString::fromLatin1(folder)), account);
    }
    // The display's cookie sits in a file only root may read.
    const QString authority = qEnvironmentVariable("XAUTHORITY");
    const QString ownAuthority = own.filePath(QStringLiteral("Xauthority"));
    // A failed copy is no error: the child then keeps the XAUTHORITY it inherited.
    const bool hasAuthority = !authority.isEmpty() && QFile::copy(authority, ownAuthority);
    if (hasAuthority)
        prepared = prepared && giveTo(ownAuthority, account);
    if (!prepared) {
        result.unavailable = QStringLiteral("cannot give a folder to uid %1 in %2").arg(account.uid).arg(own.path());
        QDir(own).removeRecursively();
        return result;
    }

    int report[2];
    // Close-on-exec keeps the pipe out of programs the child starts; a write end left open there
    // would hold back the end of file the parent reads for.
    if (::pipe2(report, O_CLOEXEC) != 0) {
        result.unavailable = systemError("pipe");
        QDir(own).removeRecursively();
        return result;
    }
    // Output still buffered at the fork would exist in both processes and be printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        // _Exit skips the exit handlers and stream buffers inherited from the parent, which are
        // not the child's to run.
        if (!becomeUser(account, report[1]))
            std::_Exit(EXIT_FAILURE);
        ::close(report[1]);
        qputenv("HOME", QFile::encodeName(own.filePath(QStringLiteral("home"))));
        qputenv("TMPDIR", QFile::encodeName(own.filePath(QStringLiteral("tmp"))));
        qputenv("PIXMOTH_TEST_ARTIFACTS", QFile::encodeName(own.filePath(QStringLiteral("artifacts"))));
        if (hasAuthority)
            qputenv("XAUTHORITY", QFile::encodeName(ownAuthority));
        return result;
    }
    ::close(report[1]);
    if (child < 0) {
        result.unavailable = systemError("fork");
        ::close(report[0]);
        QDir(own).removeRecursively();
        return result;
    }
    // Ctrl+C and the harness's stop reach both; the parent outlives the child to clean up.
    std::signal(SIGINT, SIG_IGN);
    QByteArray why;
    char buffer[512];
    ssize_t n = 0;
    // Blocks until the child closes its write end, either after the switch or by exiting. An
    // interrupted read is tried again.
    while ((n = ::read(report[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            why.append(buffer, n);
    ::close(report[0]);
    int status = 0;
    // Lasts as long as the child's whole test run.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    if (!why.isEmpty()) {
        result.unavailable = QStringLiteral("cannot run as uid %1 (%2)").arg(account.uid).arg(QString::fromUtf8(why));
        QDir(own).removeRecursively();
        return result;
    }
    // The parent's own environment still names the folder asked for; only the child's copy was
    // redirected.
    const QString artifacts = qEnvironmentVariable("PIXMOTH_TEST_ARTIFACTS");
    if (!artifacts.isEmpty())
        copyTree(own.filePath(QStringLiteral("artifacts")), artifacts);
    QDir(own).removeRecursively();
    // Follows the shell's convention: exit code 3 stays 3, and death by SIGKILL (9) becomes 137.
    result.parentExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace pixmoth::test
