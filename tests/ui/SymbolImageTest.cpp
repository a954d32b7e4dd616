#include "ui/SymbolImage.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace pixmoth::ui;

namespace {

TEST(SymbolImageTest, EverySymbolTheViewsUseIsInTheInstalledTheme)
{
    const QStringList symbols = knownSymbolNames();
    ASSERT_GE(symbols.size(), 9);
    for (const QString& symbol : symbols) {
        const QString file = symbolIconFile(symbolIconName(symbol), 24);
        EXPECT_FALSE(file.isEmpty()) << symbol.toStdString() << " as " << symbolIconName(symbol).toStdString();
        const QImage image(file);
        EXPECT_GE(image.width(), 24) << file.toStdString();
    }
}

TEST(SymbolImageTest, PicksTheSmallestSizeThatIsLargeEnough)
{
    const QImage small(symbolIconFile(QStringLiteral("folder-symbolic"), 10));
    const QImage large(symbolIconFile(QStringLiteral("folder-symbolic"), 40));
    EXPECT_EQ(small.width(), 16);
    EXPECT_EQ(large.width(), 48);
    EXPECT_GT(QImage(symbolIconFile(QStringLiteral("folder-symbolic"), 5000)).width(), 48);
    EXPECT_TRUE(symbolIconFile(QStringLiteral("no-such-icon-anywhere"), 16).isEmpty());
    EXPECT_EQ(symbolIconName(QStringLiteral("folder-open-symbolic")), QStringLiteral("folder-open-symbolic"));
}

} // namespace
