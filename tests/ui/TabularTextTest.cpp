#include "ViewHarness.h"
#include "ui/TabularText.h"
#include "ui/Typography.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace pixmoth;
using namespace pixmoth::test;

namespace {

QFont interSemibold(int pixels)
{
    QFont font = ui::interfaceFont(QGuiApplication::font());
    font.setPixelSize(pixels);
    font.setWeight(QFont::DemiBold);
    return font;
}

// Running times and sizes keep their width as their digits change, in the interface font itself.
TEST(TabularTextTest, DigitsTakeOneWidthInTheInterfaceFont)
{
    if (!QFontDatabase::hasFamily(QStringLiteral("Inter")))
        GTEST_SKIP() << "the Inter typeface (fonts-inter) is not installed";
    const QFont font = interSemibold(20);
    // Drawn as Qt draws text, Inter's digits differ in width...
    const QFontMetricsF proportional(font);
    ASSERT_GT(std::abs(proportional.horizontalAdvance(QStringLiteral("1:11"))
                  - proportional.horizontalAdvance(QStringLiteral("8:08"))),
        1.0);

    // ... and with its tabular figures they do not.
    ui::TabularText text;
    text.setFont(font);
    EXPECT_EQ(text.drawnFamily(), QStringLiteral("Inter"));
    QList<double> widths;
    for (const char* sample : { "0:00", "1:11", "8:08", "4:47" }) {
        text.setText(QString::fromLatin1(sample));
        widths << ui::TabularText::shape(QRawFont::fromFont(font), text.text()).width;
    }
    // Kerning against the colon may move a digit by a hundredth of a pixel, never by a digit's difference.
    for (double width : widths)
        EXPECT_NEAR(width, widths.front(), 0.1);
    EXPECT_GT(widths.front(), 0);
    EXPECT_EQ(text.implicitWidth(), std::ceil(widths.back()));
}

// It draws: the text shows in its colour, and a line too long for the item ends in "…" inside it.
TEST(TabularTextTest, DrawsItsLineAndShortensItAtTheRight)
{
    ViewHarness harness;
    QQuickItem* root = harness.load(R"(
        import QtQuick
        import PixmothMirror
        Rectangle {
            width: 200; height: 40
            color: "black"
            TabularText { objectName: "whole"; x: 4; y: 0; text: "12:34 · 5.6 MB"; color: "white" }
            TabularText {
                objectName: "short"; x: 4; y: 20; width: 40
                text: "12:34 · 5.6 MB · more than fits"; color: "white"; elideRight: true
            }
        })");
    ASSERT_TRUE(root);
    QQuickItem* whole = harness.find("whole");
    ASSERT_GT(whole->implicitWidth(), 40);
    const QImage image = harness.view.grabWindow();
    const auto lit = [&](const QRect& area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += qGray(image.pixel(x, y)) > 120 ? 1 : 0;
        return count;
    };
    EXPECT_GT(lit(QRect(4, 0, int(whole->implicitWidth()), 20)), 20);
    EXPECT_GT(lit(QRect(4, 20, 40, 20)), 10);
    EXPECT_EQ(lit(QRect(46, 20, 150, 20)), 0) << "nothing drawn beyond the item";
}

} // namespace
