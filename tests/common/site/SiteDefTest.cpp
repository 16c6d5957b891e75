#include <gtest/gtest.h>

#include <string>

#include "common/site/SiteDef.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

namespace {

using Core::Ref;

std::string encode(const SiteDef& site) {
    Core::Encoder e;
    e.initialize(64);
    site.serialize(e);
    return std::string(e.getBuffer(), e.getLength());
}

int32_t decode(SiteDef& site, const std::string& bytes) {
    Core::Decoder d(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return site.deserialize(d);
}

TEST(SiteDef, NewDefinition) {
    Ref<SiteDef> site(new SiteDef());
    EXPECT_STREQ("default", site->getSiteName().c_str());
    EXPECT_TRUE(site->getSiteAlias().isEmpty());
    EXPECT_FALSE(site->isLocal());
    EXPECT_FALSE(site->isRouted());
    EXPECT_FALSE(site->isLogOnReceive());
    EXPECT_EQ(SiteDef::CONTINUE_WRITE, site->getReplicationFailurePolicy());
    EXPECT_EQ(SiteDef::REPLICATION_ASYNC, site->getReplicationPolicy());
    EXPECT_EQ(SiteDef::ROUTER_DEFAULT, site->getRouterType());
    EXPECT_FALSE(site->isDefault());
}

TEST(SiteDef, AliasFollowsNameAndLocality) {
    Ref<SiteDef> site(new SiteDef());
    site->setDefault(true);
    site->setSiteName("east");
    EXPECT_STREQ("east", site->getSiteAlias().c_str());
    EXPECT_FALSE(site->isDefault());
    site->setDefault(true);
    site->setLocal(true);
    EXPECT_STREQ("$local", site->getSiteAlias().c_str());
    EXPECT_FALSE(site->isDefault());
    site->setSiteName("west");
    EXPECT_STREQ("$local", site->getSiteAlias().c_str());
    site->setLocal(false);
    EXPECT_STREQ("west", site->getSiteAlias().c_str());
}

TEST(SiteDef, EnumerationTexts) {
    EXPECT_STREQ("async", SiteDef::toString(SiteDef::REPLICATION_ASYNC));
    EXPECT_STREQ("sync", SiteDef::toString(SiteDef::REPLICATION_SYNC));
    EXPECT_STREQ("none", SiteDef::toString(static_cast<SiteDef::SiteReplicationPolicy>(7)));
    EXPECT_STREQ("continue_write", SiteDef::toString(SiteDef::CONTINUE_WRITE));
    EXPECT_STREQ("rollback_write", SiteDef::toString(SiteDef::ROLLBACK_WRITE));
    EXPECT_STREQ("none", SiteDef::toString(static_cast<SiteDef::SiteReplicationFailurePolicy>(-1)));
    EXPECT_STREQ("none", SiteDef::toString(SiteDef::ROUTER_NONE));
    EXPECT_STREQ("default", SiteDef::toString(SiteDef::ROUTER_DEFAULT));
    EXPECT_STREQ("user_defined", SiteDef::toString(SiteDef::ROUTER_USER_DEFINED));
}

TEST(SiteDef, SerialisedFormReadsBack) {
    Ref<SiteDef> site(new SiteDef());
    site->setSiteName("east");
    site->setLocal(true);
    site->setRouted(true);
    site->setLogOnReceive(true);
    site->setReplicationPolicy(SiteDef::REPLICATION_SYNC);
    site->setReplicationFailurePolicy(SiteDef::ROLLBACK_WRITE);
    site->setRouterType(SiteDef::ROUTER_USER_DEFINED);
    site->setRemoteReceiverUrl("tcp://r:1");
    site->setDefault(true);
    const std::string bytes = encode(*site);

    Ref<SiteDef> back(new SiteDef());
    ASSERT_EQ(0, decode(*back, bytes));
    EXPECT_EQ(bytes, encode(*back));

    Ref<Core::Object> made = site->clone();
    ASSERT_TRUE(made);
    EXPECT_EQ(bytes, encode(dynamic_cast<SiteDef&>(*made)));
}

TEST(SiteDef, ShorterFormKeepsDefaultsAndWrongObjectFails) {
    // Only the name, then the end of the object.
    Core::Encoder e;
    e.initialize(32);
    e.writeObjectHeader("SiteDef");
    e.writeString("north");
    e.writeEnd();
    Ref<SiteDef> site(new SiteDef());
    ASSERT_EQ(0, decode(*site, std::string(e.getBuffer(), e.getLength())));
    EXPECT_STREQ("north", site->getSiteName().c_str());
    EXPECT_EQ(SiteDef::ROUTER_DEFAULT, site->getRouterType());

    Core::Encoder other;
    other.initialize(32);
    other.writeObjectHeader("HashMap");
    other.writeEnd();
    EXPECT_EQ(-1, decode(*site, std::string(other.getBuffer(), other.getLength())));
}

}  // namespace
