/*
 * Helpers for waiting and for reading what code prints. The capture swaps the stream's descriptor
 * for a temporary file, so output that bypasses stdio is caught too; take() reads and empties that
 * file, and waitFor() polls take().
 */
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace pixmoth::test {

bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    return QTest::qWaitFor(predicate, int(timeout.count()));
}

StdoutCapture::StdoutCapture(std::FILE* stream)
    : m_stream(stream)
{
    // Text still buffered from earlier belongs to the original target, so it leaves before the
    // descriptor is swapped.
    std::fflush(m_stream);
    char templ[] = "/tmp/pixmoth-stdout-XXXXXX";
    m_fileFd = ::mkstemp(templ);
    m_path = templ;
    m_savedFd = ::dup(::fileno(m_stream));
    ::dup2(m_fileFd, ::fileno(m_stream));
}

StdoutCapture::~StdoutCapture()
{
    std::fflush(m_stream);
    ::dup2(m_savedFd, ::fileno(m_stream));
    ::close(m_savedFd);
    ::close(m_fileFd);
    ::unlink(m_path.constData());
}

QString StdoutCapture::take()
{
    std::fflush(m_stream);
    QByteArray all;
    char buffer[4096];
    ::lseek(m_fileFd, 0, SEEK_SET);
    ssize_t n = 0;
    while ((n = ::read(m_fileFd, buffer, sizeof buffer)) > 0)
        all.append(buffer, n);
    // The stream's descriptor is a duplicate and shares this offset; without the rewind the next
    // write would leave a gap of zero bytes.
    if (::ftruncate(m_fileFd, 0) == 0)
        ::lseek(m_fileFd, 0, SEEK_SET);
    return QString::fromUtf8(all);
}

bool StdoutCapture::waitFor(const QString& text, std::chrono::milliseconds timeout)
{
    // Each take() empties the file, so the pieces are joined here: "rea" and then "dy" still match
    // "ready".
    QString printed;
    return waitUntil(
        [&] {
            printed += take();
            return printed.contains(text);
        },
        timeout);
}

QString testDataPath(const QString& name)
{
    return QDir(QStringLiteral(PIXMOTH_TEST_DATA_DIR)).filePath(name);
}

} // namespace pixmoth::test
