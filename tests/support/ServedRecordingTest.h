#pragma once

#include "http/MirrorServer.h"
#include "support/RecordingTest.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace pixmoth::test {

// RecordingTest with the HTTP service over its engine on a free loopback port, ended before the
// engine is.
class ServedRecordingTest : public RecordingTest {
protected:
    void TearDown() override
    {
        server.reset();
        RecordingTest::TearDown();
    }

    // Serves the engine (made now when the test has none), the capture manager when one mirrors,
    // and the library and studio link given.
    void startServer(library::RecordingsLibrary* library = nullptr, library::StudioLink* studio = nullptr,
        std::optional<std::chrono::milliseconds> stopTimeout = std::nullopt)
    {
        if (!engine)
            engine = makeEngine();
        server = std::make_unique<http::MirrorServer>(capture.get(), engine.get(), library, studio, 0);
        if (stopTimeout)
            server->setStopTimeout(*stopTimeout);
        server->start();
        ASSERT_TRUE(server->isListening());
    }

    std::unique_ptr<http::MirrorServer> server;
};

} // namespace pixmoth::test
