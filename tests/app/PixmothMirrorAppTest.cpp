/*
 * Builds the whole application graph over a scripted capture layer and checks that its parts point
 * at one another, that the server starts listening and that the first device scan reports its
 * result.
 */
#include "app/PixmothMirrorApp.h"

#include "capture/CaptureManager.h"
#include "library/RecordingsLibrary.h"
#include "library/StudioLink.h"
#include "recording/RecordingEngine.h"
#include "http/MirrorServer.h"
#include "support/ScriptedCaptureLayer.h"
#include "support/TemporaryHome.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace pixmoth;
using namespace pixmoth::app;
using namespace pixmoth::test;

TEST(PixmothMirrorApp, CreatesLinksAndStartsTheLongLivedObjects)
{
    // Declared before the graph, so it is destroyed after it; the default save folder checked
    // below lies in this home.
    TemporaryHome home;
    auto layer = std::make_shared<ScriptedCaptureLayer>();
    layer->setVideoDevices({ makeScriptedDevice(QStringLiteral("phone"), QStringLiteral("Phone")) });

    PixmothMirrorApp graph(layer, 0);
    ASSERT_TRUE(graph.capture() && graph.recorder() && graph.library() && graph.studio() && graph.server());
    EXPECT_EQ(graph.recorder()->captureManager(), graph.capture());
    EXPECT_EQ(graph.capture()->layer(), layer.get());

    const auto& links = graph.server()->links();
    EXPECT_EQ(links.capture, graph.capture());
    EXPECT_EQ(links.recorder, graph.recorder());
    EXPECT_EQ(links.library, graph.library());
    EXPECT_EQ(links.studio, graph.studio());
    // Listening is waited for rather than expected at once, as it may begin only after the
    // constructor returns.
    EXPECT_TRUE(waitUntil([&] { return graph.server()->isListening(); }));

    EXPECT_EQ(graph.recorder()->saveDirectory(), QUrl::fromLocalFile(home.defaultFolder() + QLatin1Char('/')));
    // One device is reported by its name, not by a count.
    EXPECT_TRUE(waitUntil([&] { return graph.capture()->statusMessage() == QStringLiteral("Found Phone"); }));
}
