#include "app/AppProcess.h"
#include "server/HttpTestClient.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace pixmoth::test;

namespace {

TEST(AppBinary, ServesStatusOnTheLoopbackPortAndStopsOnRequest)
{
    AppProcess app;
    ASSERT_TRUE(app.start()) << app.error().toStdString();

    const HttpReply reply
        = exchange(AppProcess::port, requestBytes("GET", "/status", "Origin: http://localhost:8080\r\n"));
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("access-control-allow-origin"), QStringLiteral("http://localhost:8080"));
    const QJsonObject status = reply.json().object();
    EXPECT_EQ(status.size(), 10);
    EXPECT_EQ(status.value("app"), QJsonValue("pixmoth-mirror"));
    EXPECT_EQ(status.value("recording"), QJsonValue(false));

    EXPECT_TRUE(app.stop());
    EXPECT_FALSE(app.output().contains(QLatin1String("[HTTP] ")));
}

} // namespace
