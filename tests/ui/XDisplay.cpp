/*
 * Drives windows from a test by starting xdotool and xprop as child processes and turning their
 * text output into ids, rectangles and sizes. One runner blocks until the child ends and reports
 * failure as an empty optional, with the reason in m_lastError. A success does not clear that
 * text, so it means something only right after a failed call. A test first looks up a window id by
 * title and passes it to the other calls; key presses and typing take no id, so the window must be
 * given focus beforehand. The free functions at the end store and measure the grabbed pictures.
 */
#include "ui/XDisplay.h"

#include "support/TestSupport.h"

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QMap>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

namespace pixmoth::test {

std::optional<QString> XDisplay::run(
    const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout)
{
    QProcess process;
    process.start(program, arguments);
    // Also false when the program could not be started, for example because it is not installed.
    if (!process.waitForFinished(int(timeout.count()))) {
        // The error text is read before kill(), which would replace it with that of a crash.
        m_lastError = program + QStringLiteral(" did not finish: ") + process.errorString();
        process.kill();
        // Reaps the killed child, so that the QProcess is not destroyed while it still runs.
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_lastError = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(" failed: ")
            + QString::fromUtf8(process.readAllStandardError());
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

std::optional<quint64> XDisplay::findWindow(const QString& title, std::chrono::milliseconds timeout)
{
    // xdotool reads the name as a regular expression that may match anywhere in a title. Escaping
    // and the two anchors make it match the whole title literally.
    const QString pattern = QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$');
    std::optional<quint64> found;
    // A search fails outright when another program's window vanishes while it is being looked at.
    waitUntil(
        [&] {
            const auto out = run(QStringLiteral("xdotool"),
                { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern },
                std::chrono::seconds(10));
            bool ok = false;
            // xdotool prints one id per line and the first is taken. Empty output does not parse
            // as a number, so ok stays false and the search is repeated.
            const quint64 id = out ? out->section(QLatin1Char('\n'), 0, 0).trimmed().toULongLong(&ok) : 0;
            if (ok)
                found = id;
            return found.has_value();
        },
        timeout);
    if (!found && m_lastError.isEmpty())
        m_lastError = QStringLiteral("no window named ") + title;
    return found;
}

bool XDisplay::focus(quint64 window)
{
    return run(
        QStringLiteral("xdotool"), { QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window) })
        .has_value();
}

bool XDisplay::pressKeys(const QString& keys)
{
    return run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys })
        .has_value();
}

bool XDisplay::type(const QString& text)
{
    return run(QStringLiteral("xdotool"), { QStringLiteral("type"), QStringLiteral("--clearmodifiers"), text })
        .has_value();
}

std::optional<quint64> XDisplay::transientFor(quint64 window)
{
    // "WM_TRANSIENT_FOR(WINDOW): window id # 0x1a00005"
    const auto line = property(window, QStringLiteral("WM_TRANSIENT_FOR"));
    bool ok = false;
    // Takes what follows the '#', so the line above gives 0x1a00005, which is 27262981; base 16
    // accepts the 0x prefix. Without a '#', as when the property is not set, the section is empty
    // and the parse fails.
    const quint64 id = line ? line->section(u'#', 1).trimmed().toULongLong(&ok, 16) : 0;
    if (!ok) {
        // If xprop itself failed there is no line, and the runner's own message is quoted instead.
        m_lastError = QStringLiteral("no window named in ") + line.value_or(m_lastError);
        return std::nullopt;
    }
    return id;
}

bool XDisplay::chooseInFileChooser(quint64 window, const QString& path)
{
    using namespace std::chrono_literals;
    // The condition never holds, so this just waits out the 300 ms. xdotool returns once the keys
    // are sent, not once the chooser has acted on them.
    const auto settle = [] { waitUntil([] { return false; }, 300ms); };
    if (!focus(window) || !pressKeys(QStringLiteral("ctrl+l")))
        return false;
    settle();
    if (!type(path))
        return false;
    settle();
    // True means that Return was sent, not that the chooser accepted the path.
    return pressKeys(QStringLiteral("Return"));
}

bool XDisplay::resize(quint64 window, QSize size)
{
    return run(QStringLiteral("xdotool"),
        { QStringLiteral("windowsize"), QStringLiteral("--sync"), QString::number(window),
            QString::number(size.width()), QString::number(size.height()) })
        .has_value();
}

bool XDisplay::click(quint64 window, int x, int y)
{
    return run(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window), QString::number(x),
            QString::number(y), QStringLiteral("click"), QStringLiteral("1") })
        .has_value();
}

bool XDisplay::drag(quint64 window, QPoint from, QPoint to)
{
    const QString id = QString::number(window);
    // The whole drag is one chained xdotool command, so the button is pressed and released by the
    // same process.
    QStringList arguments{ QStringLiteral("mousemove"), QStringLiteral("--window"), id, QString::number(from.x()),
        QString::number(from.y()), QStringLiteral("mousedown"), QStringLiteral("1") };
    // Several small moves, as a hand makes them: a drag starts only past a distance.
    for (int step = 1; step <= 5; ++step) {
        // Multiplying before dividing makes step 5 land exactly on the target. From (10,10) to
        // (110,60) the stops are (30,20), (50,30), (70,40), (90,50) and (110,60).
        const QPoint at = from + (to - from) * step / 5;
        arguments << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mousemove")
                  << QStringLiteral("--window") << id << QString::number(at.x()) << QString::number(at.y());
    }
    // The pointer rests on the target briefly before the release, giving the program time to react
    // to it.
    arguments << QStringLiteral("sleep") << QStringLiteral("0.2") << QStringLiteral("mouseup") << QStringLiteral("1");
    return run(QStringLiteral("xdotool"), arguments).has_value();
}

bool XDisplay::move(quint64 window, QPoint position)
{
    return run(QStringLiteral("xdotool"),
        { QStringLiteral("windowmove"), QStringLiteral("--sync"), QString::number(window), QString::number(position.x()),
            QString::number(position.y()) })
        .has_value();
}

std::optional<QRect> XDisplay::geometry(quint64 window)
{
    const auto out = run(QStringLiteral("xdotool"),
        { QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(window) });
    if (!out)
        return std::nullopt;
    QMap<QString, int> values;
    // With --shell the output is lines such as WIDTH=640, split here at the '='. A key that is
    // absent reads as 0 below.
    for (const QString& line : out->split(u'\n', Qt::SkipEmptyParts))
        values[line.section(u'=', 0, 0)] = line.section(u'=', 1).toInt();
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
        values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
}

std::optional<QString> XDisplay::property(quint64 window, const QString& name)
{
    // xprop exits normally for a property that is not set too, so a returned text does not prove
    // that the property exists.
    return run(QStringLiteral("xprop"), { QStringLiteral("-id"), QString::number(window), name });
}

std::optional<QSize> XDisplay::minimumSize(quint64 window)
{
    const auto out = run(
        QStringLiteral("xprop"), { QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_NORMAL_HINTS") });
    if (!out)
        return std::nullopt;
    static const QRegularExpression minimum(QStringLiteral("minimum size: (\\d+) by (\\d+)"));
    const auto match = minimum.match(*out);
    // The hints can be present without a minimum size, which counts as a failure here rather than
    // as a size of zero.
    if (!match.hasMatch()) {
        m_lastError = QStringLiteral("no minimum size in ") + *out;
        return std::nullopt;
    }
    return QSize(match.captured(1).toInt(), match.captured(2).toInt());
}

QImage XDisplay::grab(quint64 window)
{
    // The picture comes from the screen: another test's window must not cover this one.
    run(QStringLiteral("xdotool"), { QStringLiteral("windowraise"), QString::number(window) });
    // Needs a running QGuiApplication. The fixed RGB32 format gives later pixel comparisons one
    // layout, whatever the screen's depth.
    return QGuiApplication::primaryScreen()->grabWindow(WId(window)).toImage().convertToFormat(QImage::Format_RGB32);
}

void saveArtifact(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("PIXMOTH_TEST_ARTIFACTS");
    // An empty variable counts the same as an unset one.
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

bool near(QRgb pixel, QColor colour, int tolerance)
{
    // Each channel must be within the tolerance by itself, bounds included; alpha is ignored. With
    // a tolerance of 6, red 200 against 206 passes, while 207 fails even if green and blue are
    // equal.
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
        && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

int countNear(const QImage& image, const QRect& area, QColor colour, int tolerance)
{
    int count = 0;
    // Clipping keeps pixel() inside the image: in a 100 by 100 image, a 20 by 20 area at (90,90)
    // is reduced to 90..99 both ways. Without overlap the rectangle is empty, the loops do not run
    // and the count is 0.
    const QRect inside = area.intersected(image.rect());
    // QRect's bottom() and right() are the last row and column inside it, hence <=.
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += near(image.pixel(x, y), colour, tolerance) ? 1 : 0;
    return count;
}

} // namespace pixmoth::test
