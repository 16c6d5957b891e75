#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>

#include "common/metaspace/MetaspaceErrors.h"
#include "common/metaspace/SiteHooks.h"
#include "common/space/main/SpaceErrors.h"

namespace {

Core::Ref<SiteDef> site(const char* name, bool local = false, const char* url = "tcp://a:1") {
    Core::Ref<SiteDef> def(new SiteDef());
    def->setSiteName(name);
    def->setLocal(local);
    def->setRemoteReceiverUrl(url);
    return def;
}

// The site system spaces in memory: definitions by alias, states by name.
class FakeSiteSpaces : public SiteSpaces {
public:
    struct State {
        bool synced, suspended;
    };

    bool holds(SystemSpace space) const override { return joined.count(space) != 0; }
    Core::Ref<Core::Exception> getSiteDef(Core::Ref<SiteDef>& def,
                                          const Core::StringValue& alias) override {
        auto it = defs.find(alias.str());
        if (it != defs.end()) def = it->second;
        return nullptr;
    }
    Core::Ref<Core::Exception> takeSiteDef(Core::Ref<SiteDef>& def,
                                           const Core::StringValue& alias) override {
        auto it = defs.find(alias.str());
        if (it != defs.end()) {
            def = it->second;
            defs.erase(it);
        }
        return nullptr;
    }
    Core::Ref<Core::Exception> putNewSiteDef(SiteDef* def) override {
        auto it = defs.find(def->getSiteAlias().str());
        if (it == defs.end()) {
            defs[def->getSiteAlias().str()] = Core::Ref<SiteDef>::share(def);
            return nullptr;
        }
        Core::Ref<Core::Exception> err = XQ_ERROR(SpaceErrors::TUPLE_MISMATCH, "stored");
        err->setNoTrace(true);
        if (carryStored) err->setObject(it->second);
        return err;
    }
    Core::Ref<Core::Exception> siteDefFromStored(Core::Ref<SiteDef>& def, Core::Object* stored) override {
        def = Core::Ref<SiteDef>::share(dynamic_cast<SiteDef*>(stored));
        return nullptr;
    }
    Core::Ref<Core::Exception> alterLocalSiteDef(SiteDef* def) override {
        Core::Ref<SiteDef>& local = defs["$local"];
        if (!local) return XQ_ERROR(SpaceErrors::ENTRY_NOT_FOUND, "no local site");
        XQ_RETURN_IF_ERROR(SiteHooks::isCompatible(local.get(), def));
        local = Core::Ref<SiteDef>::share(def);
        return nullptr;
    }
    Core::Ref<Core::Exception> getSiteNames(Core::Ref<Core::StringList>& names) override {
        names = Core::Ref<Core::StringList>(new Core::StringList());
        for (auto& d : defs) names->push_back(d.second->getSiteName());
        return nullptr;
    }
    Core::Ref<Core::Exception> putNewSiteState(const Core::StringValue& name, bool synced,
                                               bool suspended) override {
        if (states.count(name.str())) {
            Core::Ref<Core::Exception> err = XQ_ERROR(SpaceErrors::TUPLE_MISMATCH, "stored");
            return XQ_TRACE(err);
        }
        states[name.str()] = State{synced, suspended};
        return nullptr;
    }
    Core::Ref<Core::Exception> takeSiteState(const Core::StringValue& name) override {
        if (!states.erase(name.str())) return XQ_ERROR(SpaceErrors::ENTRY_NOT_FOUND, "no state");
        return nullptr;
    }
    Core::Ref<Core::Exception> updateSynced(const Core::StringValue& name, bool synced) override {
        states[name.str()].synced = synced;
        return nullptr;
    }
    Core::Ref<Core::Exception> updateSuspended(const Core::StringValue& name, bool suspended) override {
        states[name.str()].suspended = suspended;
        return nullptr;
    }
    Core::Ref<Core::Exception> attachRouter(Core::Object*) override { return attachError; }
    Core::Ref<Core::Exception> initializeReceiver(Core::Object*) override { return attachError; }

    std::set<SystemSpace> joined{SITE_DEFS, SITE_STATES, TRANSACTION_LOGS};
    std::map<std::string, Core::Ref<SiteDef> > defs;
    std::map<std::string, State> states;
    bool carryStored = true;
    Core::Ref<Core::Exception> attachError;
};

class SiteHooksTest : public ::testing::Test {
protected:
    FakeSiteSpaces spaces;
    SiteHooks hooks{&spaces};
};

TEST_F(SiteHooksTest, WithoutTheSystemSpacesEveryHookFailsNamingTheSpace) {
    spaces.joined.clear();
    Core::Ref<SiteDef> def;
    Core::Ref<Core::StringList> names;
    const std::string defs = "not connected to metaspace ($site_def_space)";
    const std::pair<Core::Ref<Core::Exception>, std::string> cases[] = {
        {hooks.getSiteDef(def, "x"), defs},
        {hooks.getLocalSiteDef(def), defs},
        {hooks.getSiteNames(names), defs},
        {hooks.addRemoteSite(site("x").get(), false), defs},
        {hooks.alterSite(site("x").get()), defs},
        {hooks.removeRemoteSite("x"), defs},
        {hooks.setSiteRouter(site("r").get()), "not connected to metaspace ($transaction_log)"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.first) << c.second;
        EXPECT_EQ(c.first->getRootCause(), SpaceErrors::PEER_INVALID);
        EXPECT_EQ(c.first->getRootMsg(), c.second);
    }
    spaces.joined = {SiteSpaces::SITE_DEFS};
    EXPECT_EQ(hooks.addRemoteSite(site("x").get(), false)->getRootMsg(),
              "not connected to metaspace ($site_state_space)");
    EXPECT_EQ(hooks.removeRemoteSite("x")->getRootMsg(),
              "not connected to metaspace ($site_state_space)");
}

TEST_F(SiteHooksTest, LocalSiteLookups) {
    Core::Ref<SiteDef> held = site("held");
    Core::Ref<SiteDef> def = held;
    ASSERT_FALSE(hooks.getLocalSiteDef(def));
    EXPECT_EQ(def.get(), held.get());  // nothing stored: untouched

    // A caller that needs the local site gets a code, not a null to trip on.
    Core::Ref<Core::Exception> err = hooks.requireLocalSiteDef(def);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), MetaspaceErrors::SITE_NOT_FOUND);

    spaces.defs["$local"] = site("home", true);
    ASSERT_FALSE(hooks.requireLocalSiteDef(def));
    EXPECT_EQ(def->getSiteName(), "home");
}

TEST_F(SiteHooksTest, AddingRemoteSites) {
    ASSERT_FALSE(hooks.addRemoteSite(site("east").get(), false));
    ASSERT_FALSE(hooks.addRemoteSite(site("west").get(), true));
    EXPECT_TRUE(spaces.states["east"].synced);
    EXPECT_FALSE(spaces.states["east"].suspended);
    EXPECT_FALSE(spaces.states["west"].synced);
    EXPECT_TRUE(spaces.states["west"].suspended);

    // An equal definition is accepted, and a missing state is made.
    spaces.states.erase("east");
    ASSERT_FALSE(hooks.addRemoteSite(site("east").get(), false));
    EXPECT_TRUE(spaces.states.count("east"));

    // A stored state stays as it is unless the site is added suspended.
    ASSERT_FALSE(hooks.addRemoteSite(site("east").get(), false));
    EXPECT_TRUE(spaces.states["east"].synced);
    ASSERT_FALSE(hooks.addRemoteSite(site("east").get(), true));
    EXPECT_FALSE(spaces.states["east"].synced);
    EXPECT_TRUE(spaces.states["east"].suspended);

    // A different definition under the same key.
    Core::Ref<Core::Exception> err = hooks.addRemoteSite(site("east", false, "tcp://b:2").get(), false);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), MetaspaceErrors::SITE_DEF_MISMATCH);
    EXPECT_EQ(err->getRootMsg(), "receiver_url mismatch, current=tcp://a:1, other=tcp://b:2");
    EXPECT_EQ(err->getLastCause(), SpaceErrors::SITE_ALREADY_DEFINED);

    spaces.carryStored = false;
    err = hooks.addRemoteSite(site("east").get(), false);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), SpaceErrors::TUPLE_MISMATCH);
    EXPECT_EQ(err->getLastCause(), SpaceErrors::SITE_ALREADY_DEFINED);
}

TEST_F(SiteHooksTest, CompatibilityNamesTheFirstDifference) {
    Core::Ref<SiteDef> stored = site("a");
    struct Case {
        Core::Ref<SiteDef> other;
        const char* message;
    } cases[] = {
        {site("b", true, "u"), "site_name mismatch, current=a, other=b"},
        {site("a", true, "u"), "receiver_url mismatch, current=tcp://a:1, other=u"},
        {site("a", true), "is_local mismatch, current=false, other=true"},
    };
    for (const Case& c : cases) {
        Core::Ref<Core::Exception> err = SiteHooks::isCompatible(stored.get(), c.other.get());
        ASSERT_TRUE(err) << c.message;
        EXPECT_EQ(err->getRootMsg(), c.message);
    }
    Core::Ref<SiteDef> routed = site("a");
    routed->setRouted(true);
    EXPECT_EQ(SiteHooks::isCompatible(stored.get(), routed.get())->getRootMsg(),
              "is_routed mismatch, current=false, other=true");
    EXPECT_FALSE(SiteHooks::isCompatible(stored.get(), site("a").get()));
}

TEST_F(SiteHooksTest, RemovingRemoteSites) {
    spaces.defs["$local"] = site("home", true);
    ASSERT_FALSE(hooks.addRemoteSite(site("east").get(), false));

    // Without a state nothing is removed.
    spaces.states.erase("east");
    Core::Ref<Core::Exception> err = hooks.removeRemoteSite("east");
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), SpaceErrors::ENTRY_NOT_FOUND);
    EXPECT_TRUE(spaces.defs.count("east"));

    spaces.states["east"] = FakeSiteSpaces::State{true, false};
    ASSERT_FALSE(hooks.removeRemoteSite("east"));
    EXPECT_FALSE(spaces.defs.count("east"));
    EXPECT_FALSE(spaces.states.count("east"));

    // The local site is stored under its alias, so its name removes nothing.
    spaces.states["home"] = FakeSiteSpaces::State{true, false};
    ASSERT_FALSE(hooks.removeRemoteSite("home"));
    EXPECT_TRUE(spaces.defs.count("$local"));
}

TEST_F(SiteHooksTest, RouterAndReceiverAreKeptOnlyWhenInstalled) {
    Core::Ref<Core::Object> first = site("r1"), second = site("r2");
    ASSERT_FALSE(hooks.setSiteRouter(first.get()));
    ASSERT_FALSE(hooks.setSiteReceiver(first.get()));
    spaces.attachError = XQ_ERROR(SpaceErrors::ROUTER_ALREADY_ATTACHED, "busy");
    EXPECT_TRUE(hooks.setSiteRouter(second.get()));
    EXPECT_TRUE(hooks.setSiteReceiver(second.get()));
    EXPECT_EQ(hooks.getSiteRouter(), first.get());
    EXPECT_EQ(hooks.getSiteReceiver(), first.get());
    spaces.attachError = nullptr;
    ASSERT_FALSE(hooks.setSiteRouter(second.get()));
    EXPECT_EQ(hooks.getSiteRouter(), second.get());
}

}  // namespace
