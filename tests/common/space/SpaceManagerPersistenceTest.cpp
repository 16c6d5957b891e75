#include <gtest/gtest.h>

#include <map>
#include <string>

#include "CompanionFixtures.h"
#include "common/space/persister/Persister.h"
#include "common/space/persister/PersisterSpace.h"
#include "core/collection/TreeMap.h"

namespace {

using namespace CompanionFix;
using Outcomes = std::map<std::string, std::string>;

using Request = Ref<Core::Exception> (SpaceManager::*)(Core::Map*);

struct PersistenceAdminTest : public ManagerFixture {
    std::vector<Ref<Space>> spaces;

    PersistenceAdminTest() {
        Ref<Core::Exception> err = manager->createSystemSpaces();
        EXPECT_FALSE(err) << (err ? err->toString() : "");
    }
    ~PersistenceAdminTest() override {
        for (auto& s : spaces) {
            Ref<Core::Exception> ignored = s->stop();
        }
        (void)manager->resetSpaces();
    }
    Space* add(const char* name, SpaceDef::PersistenceType persistence) {
        SpaceShape shape;
        shape.name = name;
        shape.persistence = persistence;
        spaces.push_back(addSpace(shape));
        EXPECT_FALSE(spaces.back()->start());
        return spaces.back().get();
    }
    Ref<PersisterSpace> companion(Space* served, const char* name) {
        Ref<PersisterSpace> made(new PersisterSpace(served));
        SpaceShape shape;
        shape.name = name;
        Ref<FullSpaceDef> def = makeDef(shape);
        EXPECT_FALSE(made->initialize(name, metaspace.get(), def.get(), nullptr, dispatcher.get(), nullptr));
        manager->addSpace(made.get());
        return made;
    }
    // Runs the request ("space_name" only when name is given) and gives
    // the result map's entries.
    Outcomes run(Request request, const char* name = nullptr, Ref<Core::Exception>* error = nullptr) {
        Ref<Core::Map> map(new Core::TreeMap());
        Ref<Core::Map> results(new Core::TreeMap());
        if (name) map->insert(Core::Value("space_name"), Core::Value(name));
        map->insert(Core::Value("result_map"), Core::Value(results.get()));
        Ref<Core::Exception> err = ((*manager).*request)(map.get());
        if (error)
            *error = err;
        else
            EXPECT_FALSE(err) << err->toString();
        Outcomes out;
        for (Core::MapConstIter it = static_cast<const Core::Map*>(results.get())->begin();
             it != static_cast<const Core::Map*>(results.get())->end(); ++it)
            out[it.key()->getString()->c_str()] = it.value()->getString()->c_str();
        return out;
    }
};

TEST_F(PersistenceAdminTest, SuspendAndResumeOfEverySpaceRecordOnlyUserSpaces) {
    add("orders", SpaceDef::SHARED_NOTHING);
    add("trades", SpaceDef::NO_PERSISTENCE);
    add("quotes", SpaceDef::SHARED_ALL);
    EXPECT_EQ((Outcomes{{"orders", "success"}, {"quotes", "suspend_not_supported"}, {"trades", "suspend_not_supported"}}),
              run(&SpaceManager::suspendPersistence));
    EXPECT_EQ((Outcomes{{"orders", "success"}, {"quotes", "resume_not_supported"}, {"trades", "resume_not_supported"}}),
              run(&SpaceManager::resumePersistence));
}

TEST_F(PersistenceAdminTest, ANamedSpaceIsRecordedUnderItsNameFoundOrNot) {
    add("orders", SpaceDef::SHARED_NOTHING);
    const struct {
        Request request;
        const char* name;
        Outcomes expected;
    } cases[] = {
        {&SpaceManager::suspendPersistence, "orders", {{"orders", "success"}}},
        {&SpaceManager::resumePersistence, "missing", {{"missing", "space_not_found"}}},
        {&SpaceManager::suspendPersistence, "missing", {{"missing", "space_not_found"}}},
        {&SpaceManager::cleanupDatastore, "missing", {{"missing", "space_not_found"}}},
        {&SpaceManager::cleanupDatastore, "orders", {}},  // no persister companion here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, run(c.request, c.name));
    }
}

TEST_F(PersistenceAdminTest, CleanupRecordsOnlySharedNothingSpacesWithAPersisterCompanion) {
    Space* orders = add("orders", SpaceDef::SHARED_NOTHING);
    add("trades", SpaceDef::SHARED_NOTHING);  // no companion
    add("quotes", SpaceDef::NO_PERSISTENCE);
    add("books", SpaceDef::SHARED_NOTHING);
    Ref<PersisterSpace> ordersStore = companion(orders, "$p.orders");
    Ref<Persister> persister(new Persister());
    ASSERT_FALSE(ordersStore->attachPersister(persister.get()));
    Ref<PersisterSpace> booksStore = companion(orders, "$p.books");  // nothing attached

    EXPECT_EQ((Outcomes{{"books", "persister_not_attached"}, {"orders", "success"}}),
              run(&SpaceManager::cleanupDatastore));
}

TEST_F(PersistenceAdminTest, ASpaceThatTakesNoSignalRecordsTheErrorAndTheWalkGoesOn) {
    Space* orders = add("orders", SpaceDef::SHARED_NOTHING);
    add("trades", SpaceDef::SHARED_NOTHING);
    ASSERT_FALSE(orders->stop());
    Outcomes out = run(&SpaceManager::suspendPersistence);
    ASSERT_EQ(2u, out.size());
    EXPECT_NE("success", out["orders"]);
    EXPECT_FALSE(out["orders"].empty());
    EXPECT_EQ("success", out["trades"]);
}

TEST_F(PersistenceAdminTest, BadRequestsFailWithTheirMessages) {
    const struct {
        Request request;
        const char* message;
    } cases[] = {
        {&SpaceManager::suspendPersistence, "null args for suspend"},
        {&SpaceManager::resumePersistence, "null args for resume"},
        {&SpaceManager::cleanupDatastore, "null args for cleanup"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Ref<Core::Exception> err = ((*manager).*c.request)(nullptr);
        ASSERT_TRUE(err);
        EXPECT_EQ("null_object", err->getRootCause().str());
        EXPECT_EQ(c.message, err->getLastMsg().str());
        Ref<Core::Map> noResults(new Core::TreeMap());
        EXPECT_FALSE(((*manager).*c.request)(noResults.get())) << "runs, recording nothing";
    }
}

TEST(PersistenceAdminUnconnectedTest, RequestsBeforeTheSystemSpacesFail) {
    Ref<SpaceManager> manager(new SpaceManager());
    Ref<Core::Map> map(new Core::TreeMap());
    const Request requests[] = {&SpaceManager::suspendPersistence, &SpaceManager::resumePersistence,
                                &SpaceManager::cleanupDatastore};
    for (Request request : requests) {
        Ref<Core::Exception> err = ((*manager).*request)(map.get());
        ASSERT_TRUE(err);
        EXPECT_EQ("peer_invalid", err->getRootCause().str());
        EXPECT_NE(std::string::npos, err->getLastMsg().str().find("not connected to metaspace"));
    }
}

}  // namespace
