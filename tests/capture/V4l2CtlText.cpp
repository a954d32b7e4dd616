/*
 * Turns the text that v4l2-ctl prints into the V4l2Capabilities a real device query would fill, so
 * device rules can be tested without hardware. The general text is searched for named fields; the
 * format text is read line by line, with the current format and size carried down to the interval
 * lines below them. A fixture name leads to two text files, which go through the same parser.
 */
#include "V4l2CtlText.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <numeric>

namespace pixmoth::test {

using namespace capture;
using namespace capture::v4l2;

namespace {

// A file that can't be opened reads as empty text, in which the parser finds no fields and no
// modes.
QString readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// "\tDriver name      : uvcvideo" → "uvcvideo", from the first section that has it.
QString field(const QString& text, const QString& name)
{
    // Exactly one tab may stand before the name, so entries indented deeper don't match. The
    // multiline option lets ^ and $ match at each line instead of at the ends of the whole text.
    const QRegularExpression pattern(
        QStringLiteral("^\\t") + QRegularExpression::escape(name) + QStringLiteral("\\s*: ?(.*)$"),
        QRegularExpression::MultilineOption);
    const auto match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

std::uint32_t hexField(const QString& text, const QString& name)
{
    bool ok = false;
    // Base 16 accepts the 0x prefix; a missing or unreadable field becomes 0.
    const std::uint32_t value = field(text, name).toUInt(&ok, 16);
    return ok ? value : 0;
}

} // namespace

V4l2Capabilities parseV4l2Ctl(const QString& allText, const QString& formatsText)
{
    V4l2Capabilities capabilities;
    capabilities.driver = field(allText, QStringLiteral("Driver name"));
    capabilities.card = field(allText, QStringLiteral("Card type"));
    capabilities.busInfo = field(allText, QStringLiteral("Bus info"));
    capabilities.capabilities = hexField(allText, QStringLiteral("Capabilities"));
    capabilities.deviceCaps = hexField(allText, QStringLiteral("Device Caps"));

    static const QRegularExpression formatLine(QStringLiteral("^\\s*\\[\\d+\\]: '(\\w+)'"));
    static const QRegularExpression sizeLine(QStringLiteral("^\\s*Size: Discrete (\\d+)x(\\d+)"));
    static const QRegularExpression intervalLine(
        QStringLiteral("^\\s*Interval: Discrete [\\d.]+s \\(([\\d.]+) fps\\)"));
    std::optional<ModeFormat> format;
    int width = 0;
    int height = 0;
    for (const QString& line : formatsText.split(QLatin1Char('\n'))) {
        if (const auto m = formatLine.match(line); m.hasMatch()) {
            // An unsupported format leaves this empty, which drops the intervals below it until a
            // supported format follows.
            format = modeFormatForFourcc(m.captured(1));
            // Clears the previous format's size, so an interval adds no mode before a size line of
            // its own format.
            width = height = 0;
        } else if (const auto m = sizeLine.match(line); m.hasMatch()) {
            width = m.captured(1).toInt();
            height = m.captured(2).toInt();
        } else if (const auto m = intervalLine.match(line); m.hasMatch() && format && width > 0) {
            // v4l2-ctl prints rates to three decimals: 59.940 is 59940/1000.
            int numerator = int(std::lround(m.captured(1).toDouble() * 1000));
            int denominator = 1000;
            // Reduces the fraction: 59.940 gives 59940/1000, divisor 20, so 2997/50; 30.000 gives
            // 30/1.
            const int divisor = std::gcd(numerator, denominator);
            numerator /= divisor;
            denominator /= divisor;
            // Each interval line adds one mode, so a size with three rates gives three modes.
            capabilities.captureModes.push_back(
                { format->encoding, format->pixelFormat, width, height, numerator, denominator });
        }
    }
    return capabilities;
}

V4l2Capabilities v4l2Fixture(const QString& name)
{
    return parseV4l2Ctl(readAll(testDataPath(QStringLiteral("v4l2/%1-all.txt").arg(name))),
        readAll(testDataPath(QStringLiteral("v4l2/%1-formats.txt").arg(name))));
}

} // namespace pixmoth::test
