#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdio>
#include <functional>

namespace pixmoth::test {

// Runs the event loop until the predicate holds or the timeout passes; returns the predicate.
bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Lines a piece of code printed to standard output (or to standard error, `stream` stderr).
class StdoutCapture {
public:
    explicit StdoutCapture(std::FILE* stream = stdout);
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Everything printed since construction (or the last take).
    QString take();
    // Waits until the output since the last take contains the text.
    bool waitFor(const QString& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    std::FILE* m_stream;
    int m_savedFd = -1;
    int m_fileFd = -1;
    QByteArray m_path;
};

QString testDataPath(const QString& name);

} // namespace pixmoth::test
