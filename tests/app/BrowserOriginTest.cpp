#include "app/AppProcess.h"
#include "app/BrowserSupport.h"
#include "server/HttpTestClient.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace pixmoth::test;

namespace {

// A page from an origin that is not allowed: its status read must fail.
const char* const refusedPage = R"html(<!doctype html>
<html><body><script>
fetch('http://127.0.0.1:7777/status')
  .then(r => r.json()).then(s => fetch('/result?key=refused&value=read%20' + s.app))
  .catch(e => fetch('/result?key=refused&value=blocked'));
</script></body></html>)html";

class BrowserOrigin : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Browser::executable().isEmpty())
            GTEST_FAIL() << "chromium is missing; scripts/install-deps.sh installs it";
        ASSERT_TRUE(app.start()) << app.error().toStdString();
    }

    AppProcess app;
    PageServer pages{ { { QStringLiteral("/refused.html"), refusedPage } } };
};

TEST_F(BrowserOrigin, PageFromARefusedOriginCannotReadTheStatus)
{
    // A name that is not local, resolved to this machine by the browser only.
    Browser browser({ QStringLiteral("--host-resolver-rules=MAP studio.evil.example 127.0.0.1"),
        QStringLiteral("http://studio.evil.example:%1/refused.html").arg(pages.port()) });
    ASSERT_TRUE(browser.started());
    ASSERT_TRUE(waitUntil([&] { return pages.results.contains("refused"); }, std::chrono::seconds(60)));
    EXPECT_EQ(pages.results.value("refused"), QStringLiteral("blocked"));
    // The app still answers local programs.
    EXPECT_EQ(exchange(AppProcess::port, requestBytes("GET", "/status")).status, 200);
}

TEST_F(BrowserOrigin, RebindingNameCannotReadTheStatusAsItsOwnOrigin)
{
    // A page whose name now resolves to the loopback address reads the service as same-origin;
    // the host check refuses it.
    Browser browser({ QStringLiteral("--host-resolver-rules=MAP rebind.evil.example 127.0.0.1"),
        QStringLiteral("--dump-dom"), QStringLiteral("http://rebind.evil.example:%1/status").arg(AppProcess::port) });
    ASSERT_TRUE(browser.started());
    const QByteArray dom = browser.output();
    EXPECT_TRUE(dom.contains("host not allowed")) << dom.constData();
    EXPECT_FALSE(dom.contains("pixmoth-mirror")) << dom.constData();
}

} // namespace
