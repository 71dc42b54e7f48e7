#pragma once

// A test program whose windows must not meet other tests' pointers or windows
// runs on an X server of its own, started before its first test and ended
// after its last: register it with
//   ::testing::AddGlobalTestEnvironment(new test::TOwnDisplay)

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/PrivateXServer.h"

namespace test {

class TOwnDisplay : public ::testing::Environment {
public:
    void SetUp() override {
        Server = std::make_unique<TPrivateXServer>(TPrivateXServer::TLifetime::LastClient);
        ASSERT_TRUE(Server->Running()) << "these tests start their own Xvfb; it could not be started";
    }

private:
    std::unique_ptr<TPrivateXServer> Server;
};

} // namespace test
