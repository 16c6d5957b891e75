#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "../../support/CaptureLogger.h"
#include "common/metaspace/MetaspaceTransactions.h"
#include "common/space/main/SpaceErrors.h"

namespace {

const Core::MemberId LOCAL(10, 20, 30, 40);
const Core::MemberId OTHER(11, 21, 31, 41);

Core::Ref<Core::Exception> failure(const Core::StringValue& code) {
    return XQ_ERROR(code, "from the fake");
}

// The metaspace's components as the transaction operations see them: records
// each call, answers with the errors a test sets.
class FakeServices : public MetaspaceServices {
public:
    bool holds(SystemSpace) const override { return held; }
    Core::Ref<SiteDef> getLocalSiteDef() const override { return site; }
    Core::Ref<Core::Exception> checkTransactAccess() override { return accessError; }
    Core::Ref<Core::Exception> createTransactionId(Core::Ref<Core::ResourceId>& id,
                                                   uint64_t number) override {
        id = Core::Ref<Core::ResourceId>(new Core::ResourceId(LOCAL, number));
        return nullptr;
    }
    Core::Ref<Core::Exception> createTransaction(Core::ResourceId* id) override {
        calls.push_back("create " + std::to_string(id->getNumber()));
        return createError;
    }
    Core::Ref<Core::Exception> commitTransaction(Core::ResourceId* id, long timeout) override {
        calls.push_back("commit " + std::to_string(id->getNumber()) + " " + std::to_string(timeout));
        return commitError;
    }
    Core::Ref<Core::Exception> rollbackTransaction(Core::ResourceId* id, long timeout) override {
        calls.push_back("rollback " + std::to_string(id->getNumber()) + " " +
                        std::to_string(timeout));
        return rollbackError;
    }
    Core::Ref<Core::Exception> getLocalTransactions(
        Core::TVector<Core::Ref<Transaction> >& out) override {
        for (const Core::Ref<Transaction>& r : records) out.push_back(r);
        return nullptr;
    }
    Core::Ref<Core::Exception> putTransactionLog(Context* context, bool routed) override {
        uint64_t writes = 0;
        for (auto it = context->getSpaceUpdates().begin(); it != context->getSpaceUpdates().end(); ++it)
            writes += it.value().size();
        calls.push_back("log " + std::to_string(writes) + (routed ? " routed" : ""));
        return logError;
    }
    bool isManager() const override { return manager; }
    void removeRemoteClientRecords(const Core::MemberId&) override { calls.push_back("remote records"); }

    Core::Ref<SiteDef> site;
    Core::Ref<Core::Exception> accessError, createError, commitError, rollbackError, logError;
    std::vector<Core::Ref<Transaction> > records;
    bool manager = true;
    bool held = true;
    std::vector<std::string> calls;
};

class MetaspaceTransactionsTest : public ::testing::Test {
protected:
    void recordWrite(const char* space) {
        Core::Ref<SpaceUpdate> update(new SpaceUpdate());
        contexts.getContext()->addSpaceUpdate(space, update.get());
    }
    uint64_t recordedWrites() {
        uint64_t n = 0;
        const Context::UpdateMap& map = contexts.getContext()->getSpaceUpdates();
        for (auto it = map.begin(); it != map.end(); ++it) n += it.value().size();
        return n;
    }
    void routedSite(SiteDef::SiteReplicationPolicy policy) {
        services.site = Core::Ref<SiteDef>(new SiteDef());
        services.site->setRouted(true);
        services.site->setReplicationPolicy(policy);
    }

    ContextManager contexts;
    FakeServices services;
    MetaspaceTransactions txns{"ms.metaspace", &contexts, &services};
};

TEST_F(MetaspaceTransactionsTest, OpenTwiceAndFinishWithoutOne) {
    EXPECT_EQ(txns.getTransactionId(), nullptr);
    ASSERT_FALSE(txns.createTransaction());
    Core::ResourceId* id = txns.getTransactionId();
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->getId(), LOCAL);
    EXPECT_EQ(contexts.getContext()->getTransactionNum(), id->getNumber());

    Core::Ref<Core::Exception> err = txns.createTransaction();
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getLastCause(), SpaceErrors::BAD_TRANSACTION_STATE);
    EXPECT_EQ(err->getLastMsg(), "already in transaction");
    EXPECT_EQ(txns.getTransactionId(), id);

    ASSERT_FALSE(txns.rollbackTransaction());
    for (auto op : {&MetaspaceTransactions::commitTransaction, &MetaspaceTransactions::rollbackTransaction}) {
        err = (txns.*op)();
        ASSERT_TRUE(err);
        EXPECT_EQ(err->getLastMsg(), "not in transaction");
        EXPECT_EQ(err->getTraceSize(), 1u);
    }
}

TEST_F(MetaspaceTransactionsTest, FailedOpeningLeavesNoTransaction) {
    services.createError = failure(SpaceErrors::ACTION_FAILED);
    EXPECT_TRUE(txns.createTransaction());
    EXPECT_EQ(txns.getTransactionId(), nullptr);
    services.createError = nullptr;
    services.accessError = failure("permission_denied");
    EXPECT_TRUE(txns.createTransaction());
    EXPECT_EQ(txns.getTransactionId(), nullptr);
}

// Every way out of a transaction also forgets its recorded writes, so they
// never reach the replication log of the next one.
TEST_F(MetaspaceTransactionsTest, CommitOutcomes) {
    struct Case {
        const char* what;
        bool routed;
        SiteDef::SiteReplicationPolicy policy;
        const char* logError;
        const char* commitError;
        bool fails;
        bool staysOpen;
        std::vector<std::string> calls;  // after "create n"
    } cases[] = {
        {"plain", false, SiteDef::REPLICATION_ASYNC, nullptr, nullptr, false, false, {"commit"}},
        {"record gone", false, SiteDef::REPLICATION_ASYNC, nullptr, "transaction_not_found", true,
         false, {"commit"}},
        {"record finished", false, SiteDef::REPLICATION_ASYNC, nullptr, "transaction_state_invalid",
         true, false, {"commit"}},
        {"other failure", false, SiteDef::REPLICATION_ASYNC, nullptr, "action_failed", true, true,
         {"commit"}},
        {"routed async", true, SiteDef::REPLICATION_ASYNC, nullptr, nullptr, false, false,
         {"log 2 routed", "commit"}},
        {"routed sync", true, SiteDef::REPLICATION_SYNC, nullptr, nullptr, false, false,
         {"log 2 routed"}},
        {"log failure", true, SiteDef::REPLICATION_ASYNC, "action_failed", nullptr, true, true,
         {"log 2 routed"}},
    };
    for (const Case& c : cases) {
        services.calls.clear();
        services.site = nullptr;
        if (c.routed) routedSite(c.policy);
        services.logError = c.logError ? failure(c.logError) : nullptr;
        services.commitError = c.commitError ? failure(c.commitError) : nullptr;

        ASSERT_FALSE(txns.createTransaction()) << c.what;
        const std::string number = std::to_string(txns.getTransactionId()->getNumber());
        recordWrite("b");
        recordWrite("a");

        Core::Ref<Core::Exception> err = txns.commitTransaction();
        EXPECT_EQ(bool(err), c.fails) << c.what;
        if (err && c.commitError) EXPECT_EQ(err->getLastCause(), c.commitError) << c.what;
        EXPECT_EQ(txns.getTransactionId() != nullptr, c.staysOpen) << c.what;
        EXPECT_EQ(recordedWrites(), c.staysOpen ? 2u : 0u) << c.what;

        std::vector<std::string> expected{"create " + number};
        for (const std::string& call : c.calls)
            expected.push_back(call == "commit" ? "commit " + number + " 300000" : call);
        EXPECT_EQ(services.calls, expected) << c.what;

        if (c.staysOpen) {
            services.rollbackError = nullptr;
            ASSERT_FALSE(txns.rollbackTransaction()) << c.what;
        }
    }
}

TEST_F(MetaspaceTransactionsTest, RollbackOutcomes) {
    struct Case {
        const char* error;
        bool fails;
    } cases[] = {{nullptr, false},
                 {"transaction_not_found", false},
                 {"transaction_state_invalid", false},
                 {"action_failed", true}};
    for (const Case& c : cases) {
        ASSERT_FALSE(txns.createTransaction());
        recordWrite("s");
        services.rollbackError = c.error ? failure(c.error) : nullptr;
        EXPECT_EQ(bool(txns.rollbackTransaction()), c.fails) << (c.error ? c.error : "none");
        EXPECT_EQ(txns.getTransactionId() != nullptr, c.fails);
        EXPECT_EQ(recordedWrites(), c.fails ? 1u : 0u);
        services.rollbackError = nullptr;
        if (c.fails) ASSERT_FALSE(txns.rollbackTransaction());
    }
}

TEST_F(MetaspaceTransactionsTest, TransactionMovedToAnotherThreadIsCommittedThere) {
    Core::Ref<Context> moving;
    uint64_t number = 0;
    std::thread([&] {
        ASSERT_FALSE(txns.createTransaction());
        number = txns.getTransactionId()->getNumber();
        moving = contexts.releaseContext();
    }).join();
    std::thread([&] {
        contexts.acquireContext(moving.get());
        EXPECT_FALSE(txns.commitTransaction());
        EXPECT_EQ(txns.getTransactionId(), nullptr);
    }).join();
    EXPECT_EQ(services.calls.back(), "commit " + std::to_string(number) + " 300000");
}

TEST_F(MetaspaceTransactionsTest, CleanupFinishesTheDepartedMembersRecordsByState) {
    TestLog::CaptureLogger& log = TestLog::CaptureLogger::install();
    const Transaction::State states[] = {Transaction::UNCOMMITTED, Transaction::COMMITTED,
                                         Transaction::ROLLED_BACK, Transaction::COMMITTING,
                                         Transaction::ROLLING_BACK};
    uint64_t number = 100;
    for (Transaction::State state : states) {
        for (const Core::MemberId& owner : {LOCAL, OTHER}) {
            Core::Ref<Core::ResourceId> id(new Core::ResourceId(owner, number++));
            Core::Ref<Transaction> record(new Transaction(id.get()));
            record->setState(state);
            services.records.push_back(record);
        }
    }
    services.calls.clear();
    txns.onRemoteMemberLeave(OTHER);
    EXPECT_EQ(services.calls, (std::vector<std::string>{"rollback 101 300000", "commit 103 300000",
                                                        "rollback 105 300000"}));
    EXPECT_TRUE(log.contains("client with open transaction left, rolling back transaction\n"
                             "\tmember_id= " + std::string(OTHER.toString().c_str())));

    // Only the manager finishes a departed member's transactions.
    services.manager = false;
    services.calls.clear();
    txns.onMemberLeave(OTHER);
    EXPECT_EQ(services.calls, (std::vector<std::string>{"remote records"}));
    services.manager = true;
    services.calls.clear();
    txns.onMemberLeave(LOCAL);
    EXPECT_EQ(services.calls, (std::vector<std::string>{"rollback 100 300000", "commit 102 300000",
                                                        "rollback 104 300000", "remote records"}));
}

// A member without the transactions space (not joined yet, or leaving:
// its spaces are gone while departures still come in) has nothing to
// finish; a departure then logs no error.
TEST_F(MetaspaceTransactionsTest, DepartureWithoutTheTransactionsSpaceIsNoFailure) {
    TestLog::CaptureLogger& log = TestLog::CaptureLogger::install();
    Core::Ref<Core::ResourceId> id(new Core::ResourceId(OTHER, 7));
    services.records.push_back(Core::Ref<Transaction>(new Transaction(id.get())));
    services.held = false;
    services.calls.clear();
    txns.onMemberLeave(OTHER);
    txns.onRemoteMemberLeave(OTHER);
    EXPECT_EQ(services.calls, (std::vector<std::string>{"remote records"}));
    EXPECT_FALSE(log.contains("unhandled_exception"));
    EXPECT_FALSE(log.contains("not connected to metaspace"));
}

}  // namespace
