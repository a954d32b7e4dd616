#include "ui/SymbolImage.h"

#include "ui/Typography.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>

using namespace pixmoth::ui;

namespace {

TEST(SymbolImageTest, EverySymbolTheViewsUseIsInTheInstalledTheme)
{
    const QStringList symbols = knownSymbolNames();
    ASSERT_GE(symbols.size(), 9);
    for (const QString& symbol : symbols) {
        const QImage image = symbolIconImage(symbolIconName(symbol), 24);
        EXPECT_FALSE(image.isNull()) << symbol.toStdString() << " as " << symbolIconName(symbol).toStdString();
        EXPECT_EQ(image.size(), QSize(24, 24)) << symbol.toStdString();
    }
}

// Drawn at the pixel size asked for, from the scalable icon: sharp at any device pixel ratio.
TEST(SymbolImageTest, DrawnAtThePixelSizeAskedFor)
{
    for (const int pixels : { 13, 16, 26, 32, 40 }) {
        const QImage image = symbolIconImage(QStringLiteral("folder-symbolic"), pixels);
        ASSERT_EQ(image.size(), QSize(pixels, pixels));
        // A crisp edge: some pixels are fully covered, not only a blur of half-covered ones.
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 240 ? 1 : 0;
        EXPECT_GT(opaque, pixels * pixels / 8) << pixels;
    }
    EXPECT_TRUE(symbolIconImage(QStringLiteral("no-such-icon-anywhere"), 16).isNull());
    EXPECT_EQ(symbolIconName(QStringLiteral("folder-open-symbolic")), QStringLiteral("folder-open-symbolic"));
}

// The weights the views ask for are the typeface's own cuts, not a bold drawn from the regular.
TEST(TypographyTest, InterfaceFontHasRealMediumAndSemiboldCuts)
{
    const QFont font = interfaceFont(QGuiApplication::font());
    ASSERT_EQ(QFontInfo(font).family(), QStringLiteral("Inter"));
    const std::pair<QFont::Weight, const char*> cuts[] = {
        { QFont::Normal, "Regular" },
        { QFont::Medium, "Medium" },
        { QFont::DemiBold, "Semi Bold" },
    };
    for (const auto& [weight, style] : cuts) {
        QFont weighted(font);
        weighted.setWeight(weight);
        const QFontInfo info(weighted);
        EXPECT_EQ(info.family(), QStringLiteral("Inter")) << style;
        EXPECT_EQ(info.styleName(), QString::fromLatin1(style)) << style;
    }
}

} // namespace
