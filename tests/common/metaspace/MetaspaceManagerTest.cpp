#include "common/metaspace/MetaspaceManager.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "../../support/CaptureLogger.h"
#include "common/gmp/GmpActor.h"
#include "common/metaspace/Metaspace.h"
#include "common/metaspace/MetaspaceErrors.h"
#include "core/collection/TreeMap.h"
#include "core/system/System.h"
#include "tests/common/metaspace/MetaspaceTestSupport.h"

using Core::Ref;
using namespace MetaspaceTest;

namespace {

const char* const FALLBACK = "Unable to start multicast for discovery: '";

class MetaspaceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Core::System::instance();
        log = &TestLog::CaptureLogger::install();
    }
    void TearDown() override {
        Ref<Core::StringList> names = registry->getMetaspaceNames();
        for (uint64_t i = 0; i < names->size(); ++i) {
            Ref<Metaspace> ms = registry->getMetaspace((*names)[i]);
            ms->stop();
            ms->getUcTransport()->stop();
            registry->removeMetaspace((*names)[i]);
        }
    }
    // A member of ms with TCP discovery that is never joined.
    Ref<Core::Map> tcpConfig(const char* ms) { return memberConfig(memberOptions(ms, "m", 0, {1})); }

    TestLog::CaptureLogger* log = nullptr;
    Ref<MetaspaceManager> registry{new MetaspaceManager()};
};

TEST_F(MetaspaceManagerTest, RegistersByNameAndRefusesDuplicatesAndBadNames) {
    EXPECT_EQ(0u, registry->getMetaspaceNames()->size());
    EXPECT_FALSE(registry->getMetaspace("nobody"));
    registry->removeMetaspace("nobody");

    Ref<Metaspace> second, first;
    ASSERT_FALSE(registry->createMetaspace(second, tcpConfig("second").get(), nullptr));
    ASSERT_FALSE(registry->createMetaspace(first, tcpConfig("first").get(), nullptr));
    EXPECT_EQ(first.get(), registry->getMetaspace("first").get());
    Ref<Core::StringList> names = registry->getMetaspaceNames();
    ASSERT_EQ(2u, names->size());
    EXPECT_EQ(Core::StringValue("first"), (*names)[0]);
    EXPECT_EQ(Core::StringValue("second"), (*names)[1]);

    // A second creation under a used name leaves the first one alone.
    Ref<Metaspace> again;
    Ref<Core::Exception> err = registry->createMetaspace(again, tcpConfig("first").get(), nullptr);
    ASSERT_TRUE(err);
    EXPECT_EQ(MetaspaceErrors::METASPACE_ALREADY_EXISTS, err->getRootCause());
    EXPECT_EQ(Core::StringValue("name=first"), err->getRootMsg());
    EXPECT_FALSE(again);
    EXPECT_EQ(first.get(), registry->getMetaspace("first").get());
    EXPECT_EQ(Core::Actor::STARTED, first->getMetaspaceActor()->getState());

    err = registry->createMetaspace(again, tcpConfig("$sys").get(), nullptr);
    ASSERT_TRUE(err);
    EXPECT_EQ(MetaspaceErrors::INVALID_METASPACE_NAME, err->getRootCause());
    EXPECT_FALSE(registry->getMetaspace("$sys"));

    // Without access-list verifiers every administration is allowed.
    EXPECT_FALSE(registry->checkAdminAccess(""));
    EXPECT_FALSE(registry->checkAdminAccess("first"));
    EXPECT_FALSE(MetaspaceManager::processPerfData(nullptr, registry.get()));
    EXPECT_FALSE(MetaspaceManager::processPerfData(nullptr, nullptr));

    // Removal forgets the name only: the metaspace keeps running.
    registry->removeMetaspace("first");
    EXPECT_FALSE(registry->getMetaspace("first"));
    EXPECT_EQ(Core::Actor::STARTED, first->getMetaspaceActor()->getState());
    first->stop();
    first->getUcTransport()->stop();
}

// A discovery transport that cannot be had leaves a member that discovers
// over TCP, with one warning; a configuration that asks for TCP tries none.
TEST_F(MetaspaceManagerTest, DiscoveryFallsBackToTcpWithOneWarning) {
    const struct {
        const char* name;
        const char* gmpTransport;  // null: absent
        const char* plugin;
        const char* extraKey;      // set to true in the configuration
        bool warned;
    } cases[] = {
        {"missing", nullptr, "nosuchplugin", nullptr, true},
        {"refusing", "multicast", "testdiscovery", "test.fail", true},
        {"failing", "multicast-pgm", "testdiscovery", "test.fail_start", true},
        {"asked", "tcp", "nosuchplugin", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<Core::Map> config = tcpConfig(c.name);
        config->erase(Core::Value("gmp.transport"));
        if (c.gmpTransport) config->insert(Core::Value("gmp.transport"), Core::Value(c.gmpTransport));
        config->insert(Core::Value("transport.discovery"), Core::Value(c.plugin));
        if (c.extraKey) config->insert(Core::Value(c.extraKey), Core::Value(true));
        const std::string discoveryUrl = text(config.get(), "transport.discovery.url");
        const size_t before = log->count(FALLBACK);

        Ref<Metaspace> ms;
        Ref<Core::Exception> err = registry->createMetaspace(ms, config.get(), nullptr);
        ASSERT_FALSE(err) << err->toString();
        EXPECT_EQ(ms.get(), registry->getMetaspace(c.name).get());
        EXPECT_FALSE(ms->getMcTransport());
        EXPECT_EQ(c.warned ? 1u : 0u, log->count(FALLBACK) - before);
        if (c.warned) {
            EXPECT_TRUE(log->contains(FALLBACK + discoveryUrl + "'."));
            EXPECT_TRUE(log->contains("\nStarting member using tcp"));
            for (const char* key : {"gmp.transport", "gmp.transport_url", "transport.discovery.url",
                                    "transport.discovery"})
                EXPECT_EQ("tcp", text(config.get(), key)) << key;
        } else {
            EXPECT_EQ("tcp", text(config.get(), "gmp.transport"));
            EXPECT_EQ("nosuchplugin", text(config.get(), "transport.discovery"));
        }
        EXPECT_EQ(std::string(c.name), text(config.get(), "transport_name"));
    }
}

// The started discovery transport is stopped when the metaspace cannot be
// initialised, and nothing is registered.
TEST_F(MetaspaceManagerTest, FailedInitializationStopsTheDiscoveryTransport) {
    // The member's listen port is taken, so its membership front cannot
    // bind it.
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(taken, 0);
    const uint16_t port = freePort();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    ASSERT_EQ(0, ::bind(taken, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
    ASSERT_EQ(0, ::listen(taken, 1));

    Ref<Core::Map> config = memberConfig(memberOptions("busy", "m", port, {port}));
    config->insert(Core::Value("gmp.transport"), Core::Value("multicast"));
    config->insert(Core::Value("transport.discovery"), Core::Value("testdiscovery"));
    Ref<Metaspace> ms;
    Ref<Core::Exception> err = registry->createMetaspace(ms, config.get(), nullptr);
    ::close(taken);
    ASSERT_TRUE(err);
    EXPECT_TRUE(config->isExist(Core::Value("test.started")));
    EXPECT_TRUE(config->isExist(Core::Value("test.stopped")));
    EXPECT_FALSE(registry->getMetaspace("busy"));
    ASSERT_TRUE(ms);
    EXPECT_TRUE(ms->isStopped());
    EXPECT_NE(Core::Actor::STARTED, ms->getGmp()->getGmpActor()->getState());
    EXPECT_NE(Core::Actor::STARTED, ms->getMetaspaceActor()->getState());
}

TEST_F(MetaspaceManagerTest, SecurityFilesAreRefusedWhileSecurityIsMissing) {
    Ref<Core::Map> config = tcpConfig("secured");
    config->insert(Core::Value("security.policy.file"), Core::Value("/tmp/policy"));
    Ref<Metaspace> ms;
    Ref<Core::Exception> err = registry->createMetaspace(ms, config.get(), nullptr);
    ASSERT_TRUE(err);
    EXPECT_EQ(Core::StringValue("security_init_failure"), err->getRootCause());
    EXPECT_FALSE(ms);
    EXPECT_FALSE(registry->getMetaspace("secured"));
}

}  // namespace
