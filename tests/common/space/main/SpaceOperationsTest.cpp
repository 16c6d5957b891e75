#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/metaspace/Context.h"
#include "common/metaspace/ContextManager.h"
#include "common/metaspace/Metaspace.h"
#include "common/space/ResourceIdFactory.h"
#include "common/space/SpaceManager.h"
#include "common/space/main/Entry.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceActor.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/GetAck.h"
#include "common/space/main/message/GetReq.h"
#include "common/space/main/message/LockAck.h"
#include "common/space/main/message/LockReq.h"
#include "common/space/main/message/PeerChangeReq.h"
#include "common/space/main/message/PutAck.h"
#include "common/space/main/message/PutReq.h"
#include "common/space/main/message/PutUpdate.h"
#include "common/space/main/StoreUpdate.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/TakeAck.h"
#include "common/space/main/message/TakeReq.h"
#include "common/space/main/message/UnlockAck.h"
#include "common/space/main/message/UnlockReq.h"
#include "common/space/main/message/UpdateKeyReq.h"
#include "common/space/main/operation/GetOptions.h"
#include "common/space/main/operation/GetOptionsList.h"
#include "common/space/main/operation/Increment.h"
#include "common/space/main/operation/PutOptions.h"
#include "common/space/main/operation/PutOptionsList.h"
#include "common/space/main/operation/TakeOptions.h"
#include "common/space/main/request/AsyncResponse.h"
#include "common/space/main/request/SpaceRequest.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/ResultList.h"
#include "core/collection/Set.h"
#include "core/collection/StringList.h"
#include "core/collection/TreeMap.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleList.h"
#include "core/lang/CoreErrors.h"
#include "core/services/transport/base/Dispatcher.h"

namespace {

using Core::Ref;
typedef Ref<Core::Exception> Err;

// Times that tell the lives apart: write 1 s (20), read 2 s (40), space
// wait 3 s (60); the definition's lock wait is 250 ms (5).
Ref<FullSpaceDef> spaceDef(SpaceDef::LockScope scope = SpaceDef::LOCK_SCOPE_THREAD) {
    Ref<SpaceDef> space(new SpaceDef());
    space->setSpaceName("orders");
    space->setMinSeeders(1);
    space->setWriteTimeout(1000);
    space->setReadTimeout(2000);
    space->setSpaceWait(3000);
    space->setLockWait(250);
    space->setLockTtl(7000);
    space->setLockScope(scope);
    Ref<Core::TupleDef> t(new Core::TupleDef());
    t->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("k", Core::FieldDef::FIELD_LONG)).get());
    t->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("v", Core::FieldDef::FIELD_LONG, true)).get());
    t->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("s", Core::FieldDef::FIELD_STRING, true)).get());
    Ref<Core::IndexDef> key(new Core::IndexDef());
    key->setName("$key");
    key->setIndexType(Core::IndexDef::HASH_INDEX);
    key->addFieldName("k");
    Ref<Core::StringList> distribution(new Core::StringList());
    Ref<Core::IndexDefList> indexes(new Core::IndexDefList());
    Ref<FullSpaceDef> def(new FullSpaceDef());
    EXPECT_FALSE(def->initialize(space.get(), t.get(), key.get(), distribution.get(), indexes.get()));
    return def;
}

// Answers every request it is handed at once, on the caller's thread, with
// what the test scripts; a set of batch children is answered child by child.
class ScriptedActor : public SpaceActor {
public:
    // Null: the request completes without any response.
    std::function<Ref<SpaceRsp>(SpaceRequest*)> answer;
    std::vector<Ref<SpaceRequest>> seen;
    std::vector<int32_t> priorities;
    // Whether each request's stopwatch ran when it was handed over.
    std::vector<bool> timed;
    int sets = 0;
    // Role changes are held until released.
    bool holdRoleChanges = false;
    std::vector<Ref<SpaceRequest>> held;

    Err handleObject(Core::Object* object, int32_t priority) override {
        if (m_stopped) return SpaceActor::handleObject(object, priority);
        if (auto* set = dynamic_cast<Core::Set*>(object)) {
            ++sets;
            priorities.push_back(priority);
            std::vector<Ref<SpaceRequest>> children;
            for (auto it = set->begin(); it != set->end(); ++it)
                children.push_back(Ref<SpaceRequest>::share(dynamic_cast<SpaceRequest*>((*it).getObject())));
            for (auto& child : children) respond(child.get());
            return nullptr;
        }
        if (auto* request = dynamic_cast<SpaceRequest*>(object)) {
            priorities.push_back(priority);
            if (holdRoleChanges && dynamic_cast<PeerChangeReq*>(request->getMessage())) {
                std::lock_guard<std::mutex> g(m_mutex);
                held.push_back(Ref<SpaceRequest>::share(request));
                seen.push_back(Ref<SpaceRequest>::share(request));
                return nullptr;
            }
            respond(request);
            return nullptr;
        }
        return SpaceActor::handleObject(object, priority);
    }

    void respond(SpaceRequest* request) {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            seen.push_back(Ref<SpaceRequest>::share(request));
            timed.push_back(request->isStopwatch());
        }
        Ref<SpaceRsp> rsp = answer ? answer(request) : Ref<SpaceRsp>(new SpaceAck());
        if (!rsp) {
            request->complete(nullptr);
        } else if (auto* nack = dynamic_cast<SpaceNack*>(rsp.get())) {
            request->acknowledge(nack, nullptr);
        } else if (auto* ack = dynamic_cast<SpaceAck*>(rsp.get())) {
            request->acknowledge(ack, nullptr);
        } else {
            request->acknowledge(rsp.get());
        }
    }

    Err stop() override {
        m_stopped = true;
        return SpaceActor::stop();
    }

    size_t seenCount() {
        std::lock_guard<std::mutex> g(m_mutex);
        return seen.size();
    }
    SpaceReq* last() { return seen.empty() ? nullptr : seen.back()->getMessage(); }

private:
    std::mutex m_mutex;
    std::atomic<bool> m_stopped{false};
};

// An answer no operation expects.
class OddAck : public SpaceAck {};

// Counts the asynchronous answers it hears.
class Heard : public Core::ObjectHandler {
public:
    std::atomic<int> count{0};
    Err handleObject(Core::Object* object, int32_t) override {
        if (dynamic_cast<AsyncResponse*>(object)) ++count;
        return nullptr;
    }
    void cancelObject(Core::Object*) override {}
    int32_t getDefaultPriority() const override { return 1; }
};

class ScriptedSpace : public Space {
public:
    bool system = false;
    Ref<SpaceActor> createSpaceActor() override { return Ref<SpaceActor>(new ScriptedActor()); }
    bool isSystemSpace() const override { return system; }
    ScriptedActor* actor() const { return static_cast<ScriptedActor*>(getSpaceActor()); }
};

struct SpaceOperationsTest : public ::testing::Test {
    Ref<Metaspace> metaspace{new Metaspace()};
    Ref<Core::Dispatcher> dispatcher{new Core::Dispatcher()};
    Ref<FullSpaceDef> def = spaceDef();
    Ref<ScriptedSpace> space{new ScriptedSpace()};

    SpaceOperationsTest() {
        metaspace->getResourceIdFactory()->setLocalMemberId(Core::MemberId(1, 0x7f000001, 9, 1));
    }
    void SetUp() override { init(space.get(), "orders", def.get()); }
    void TearDown() override {
        if (space) space->stop();
    }
    void init(Space* s, const char* name, FullSpaceDef* d) {
        Err err = s->initialize(name, metaspace.get(), d, nullptr, dispatcher.get(), nullptr);
        ASSERT_FALSE(err) << err->toString();
    }
    ScriptedActor& actor() { return *space->actor(); }

    Ref<Core::Tuple> tuple(int64_t k, int64_t v) {
        Ref<Core::HashMap> values(new Core::HashMap());
        values->insert(Core::Value("k"), Core::Value(k));
        values->insert(Core::Value("v"), Core::Value(v));
        Ref<Core::Tuple> t(new Core::Tuple(def->getTupleDef()));
        EXPECT_FALSE(t->fromMap(values.get(), false));
        return t;
    }
    Ref<Entry> entry(Core::Tuple* value, bool isNull = false) {
        Ref<Entry> e(new Entry());
        e->setValueTuple(value);
        e->setNull(isNull);
        return e;
    }
    static Ref<SpaceRsp> nack(const char* code, Core::Object* attached = nullptr) {
        Err err = XQ_ERROR(Core::StringValue(code), "refused");
        if (attached) err->setObject(Ref<Core::Object>::share(attached));
        return Ref<SpaceRsp>(new SpaceNack(err.get()));
    }
    static std::string code(const Err& err) { return err ? err->getRootCause().str() : std::string(); }
    static int64_t v(Core::Tuple* t) { return t ? t->getValueByName("v").getInt64() : -1; }
};

// What each form puts into its request and its request's lives.
TEST_F(SpaceOperationsTest, EachFormBuildsItsRequest) {
    struct Built {
        const char* form;
        std::function<Err()> call;
        const char* type;
        bool forReady, forLoading, lockWait, lockScope, stopwatch, routedToMember;
        int32_t protocolLives, lockLives;
    };
    Ref<Core::Tuple> t = tuple(1, 10);
    auto putWith = [&](std::function<void(PutOptions&)> set) {
        return [this, t, set] {
            PutOptions o;
            set(o);
            Ref<Core::Tuple> old;
            return space->put(old, t.get(), nullptr, o);
        };
    };
    auto lockWith = [&](int64_t wait) {
        return [this, t, wait] {
            Ref<Core::Tuple> out;
            return space->lock(out, t.get(), nullptr, false, wait, "", "");
        };
    };
    const Core::MemberId other(2, 0x7f000001, 10, 1);
    const Built cases[] = {
        {"put, definition's lock wait", putWith([](PutOptions&) {}), "PutReq", true, false, true, true, true, false, 20, 5},
        {"put, lock wait 0", putWith([](PutOptions& o) { o.m_lockWait = 0; }), "PutReq", true, false, false, true, true, false, 20, 0},
        {"put, load", putWith([](PutOptions& o) { o.m_isLoad = true; }), "PutReq", false, true, true, true, true, false, 20, 5},
        {"lock, 0 ms", lockWith(0), "LockReq", true, false, false, false, false, false, 20, 0},
        {"lock, 30 ms", lockWith(30), "LockReq", true, false, true, false, false, false, 20, 1},
        {"lock, 120 ms", lockWith(120), "LockReq", true, false, true, false, false, false, 20, 2},
        {"lock, -1", lockWith(-1), "LockReq", true, false, true, false, false, false, 20, -1},
        {"lock, -2 is below a life", lockWith(-2), "LockReq", true, false, true, false, false, false, 20, 1},
        {"unlock", [&] { Ref<Core::Tuple> out; return space->unlock(out, t.get(), nullptr, 500); }, "UnlockReq", true, false, true, false, false, false, 20, 0},
        {"get", [&] { Ref<Core::Tuple> out; return space->get(out, t.get(), nullptr); }, "GetReq", true, false, false, false, true, false, 40, 0},
        {"get on a member", [&] { Ref<Core::Tuple> out; return space->get(out, other, t.get()); }, "GetReq", false, false, false, false, true, true, 40, 0},
        {"take", [&] { TakeOptions o; Ref<Core::Tuple> out; return space->take(out, t.get(), nullptr, o); }, "TakeReq", true, false, true, true, true, false, 20, 5},
        {"take on a member", [&] { Ref<Core::Tuple> out; return space->take(out, other, t.get(), 0); }, "TakeReq", false, false, false, false, true, true, 20, 0},
        {"put to a member", [&] { Ref<Core::Tuple> out; return space->put(out, other, t.get(), -1, 100); }, "PutReq", false, false, false, false, true, true, 20, 2},
        {"compare-and-put with load asked", [&] { PutOptions o; o.m_isLoad = true; return space->compareAndPut(nullptr, t.get(), nullptr, o); }, "PutReq", true, false, true, true, true, false, 20, 5},
        {"compare-and-take", [&] { TakeOptions o; o.m_lockWait = 0; return space->compareAndTake(t.get(), nullptr, o); }, "TakeReq", true, false, false, true, true, false, 20, 0},
    };
    actor().answer = [](SpaceRequest* r) -> Ref<SpaceRsp> {
        SpaceReq* m = r->getMessage();
        if (dynamic_cast<PutReq*>(m)) return Ref<SpaceRsp>(new PutAck());
        if (dynamic_cast<GetReq*>(m)) return Ref<SpaceRsp>(new GetAck());
        if (dynamic_cast<TakeReq*>(m)) return Ref<SpaceRsp>(new TakeAck());
        if (dynamic_cast<LockReq*>(m)) return Ref<SpaceRsp>(new LockAck());
        return Ref<SpaceRsp>(new UnlockAck());
    };
    for (const Built& c : cases) {
        SCOPED_TRACE(c.form);
        const size_t before = actor().seenCount();
        Err err = c.call();
        ASSERT_FALSE(err) << err->toString();
        ASSERT_EQ(before + 1, actor().seenCount());
        SpaceRequest* r = actor().seen.back().get();
        SpaceReq* m = r->getMessage();
        EXPECT_STREQ(c.type, m->getCommonType().getName());
        EXPECT_EQ(2, actor().priorities.back());
        EXPECT_EQ(c.forReady, m->isForReady());
        EXPECT_EQ(c.forLoading, m->isForLoading());
        EXPECT_EQ(c.lockWait, m->isLockWait());
        EXPECT_EQ(c.stopwatch, static_cast<bool>(actor().timed.back()));
        EXPECT_EQ(c.protocolLives, r->getInitialProtocolLives());
        EXPECT_EQ(60, r->getInitialSpaceLives());
        EXPECT_EQ(c.lockLives, r->getInitialLockLives());
        EXPECT_EQ(c.lockLives, r->getLockLives());
        EXPECT_TRUE(r->isRetry() && r->isLocalClient());
        if (auto* put = dynamic_cast<PutReq*>(m)) {
            EXPECT_EQ(c.lockScope, put->isLockScope());
            EXPECT_EQ(7000, put->getLockTtl());
        }
        if (auto* take = dynamic_cast<TakeReq*>(m)) EXPECT_EQ(c.lockScope, take->isLockScope());
        ASSERT_EQ(c.routedToMember, m->getRoute() != nullptr);
        if (c.routedToMember) {
            ASSERT_EQ(1u, m->getRoute()->size());
            EXPECT_TRUE(m->getRoute()->isFixed());
            EXPECT_EQ(other, m->getRoute()->getEntries()[0].m_memberId);
        }
    }
    // The put with load skips the miss check; compares always compare and
    // forget, and compare-and-put ignores the load option.
    auto* loadPut = dynamic_cast<PutReq*>(actor().seen[2]->getMessage());
    EXPECT_TRUE(loadPut->isLoad());
    EXPECT_FALSE(loadPut->isCheckMiss());
    auto* cap = dynamic_cast<PutReq*>(actor().seen[14]->getMessage());
    EXPECT_TRUE(cap->isDoCompare() && cap->isDoForget() && cap->isCheckMiss());
    EXPECT_FALSE(cap->isLoad());
    auto* cat = dynamic_cast<TakeReq*>(actor().seen[15]->getMessage());
    EXPECT_TRUE(cat->isDoCompare() && cat->isDoForget());
    auto* unlock = dynamic_cast<UnlockReq*>(actor().seen[8]->getMessage());
    EXPECT_TRUE(unlock->isDoForget());
}

TEST_F(SpaceOperationsTest, LockScopeNoneLeavesTheFlagClearAndLogNumbersTravelAsAsked) {
    Ref<FullSpaceDef> unscoped = spaceDef(SpaceDef::LOCK_SCOPE_NONE);
    space->stop();
    space = new ScriptedSpace();
    init(space.get(), "orders", unscoped.get());
    actor().answer = [](SpaceRequest*) { return Ref<SpaceRsp>(new PutAck()); };
    PutOptions numbered;
    numbered.m_hasLogNum = true;
    numbered.m_logNum = 42;
    Ref<Core::Tuple> old;
    ASSERT_FALSE(space->put(old, tuple(1, 1).get(), nullptr, numbered));
    auto* put = dynamic_cast<PutReq*>(actor().last());
    EXPECT_FALSE(put->isLockScope());
    EXPECT_TRUE(put->hasLogNum());
    EXPECT_EQ(42, put->getLogNum());

    // One options record per tuple: the log number never travels.
    Ref<PutOptionsList> perTuple(new PutOptionsList());
    perTuple->push_back(numbered);
    Ref<Core::TupleList> tuples(new Core::TupleList());
    tuples->push_back(tuple(2, 2));
    ASSERT_FALSE(space->putAll(nullptr, tuples.get(), nullptr, perTuple.get()));
    EXPECT_FALSE(dynamic_cast<PutReq*>(actor().last())->hasLogNum());
    ASSERT_FALSE(space->putAll(nullptr, tuples.get(), nullptr, numbered));
    EXPECT_TRUE(dynamic_cast<PutReq*>(actor().last())->hasLogNum());
}

// What each form hands back for each kind of answer.
TEST_F(SpaceOperationsTest, EachFormReadsItsAnswer) {
    Ref<Core::Tuple> stored = tuple(1, 10);
    Ref<Core::Tuple> written = tuple(1, 11);
    struct Read {
        const char* form;
        std::function<Ref<SpaceRsp>()> answer;
        std::function<Err(Ref<Core::Tuple>&)> call;
        int64_t value;  // -1: no tuple
    };
    auto putAck = [this](Entry* oldEntry, Entry* newEntry) {
        return [oldEntry, newEntry]() {
            Ref<PutAck> ack(new PutAck());
            ack->setOldEntry(oldEntry);
            ack->setNewEntry(newEntry);
            return Ref<SpaceRsp>(ack);
        };
    };
    Ref<Entry> oldEntry = entry(stored.get());
    Ref<Entry> newEntry = entry(written.get());
    Ref<Entry> nullEntry = entry(stored.get(), true);
    Ref<Core::HashMap> fields(new Core::HashMap());
    fields->insert(Core::Value("v"), Core::Value(int64_t(11)));
    Ref<Increment> increment(new Increment());
    increment->setIncrement("v", Core::Value(int64_t(1)));
    const Read cases[] = {
        {"put: the replaced tuple", putAck(oldEntry.get(), newEntry.get()),
         [&](Ref<Core::Tuple>& out) { PutOptions o; return space->put(out, written.get(), nullptr, o); }, 10},
        {"put: a null old entry is none", putAck(nullEntry.get(), newEntry.get()),
         [&](Ref<Core::Tuple>& out) { PutOptions o; return space->put(out, written.get(), nullptr, o); }, -1},
        {"put: nothing replaced", putAck(nullptr, newEntry.get()),
         [&](Ref<Core::Tuple>& out) { PutOptions o; return space->put(out, written.get(), nullptr, o); }, -1},
        {"update by operation: the new tuple", putAck(oldEntry.get(), newEntry.get()),
         [&](Ref<Core::Tuple>& out) { PutOptions o; return space->update(out, stored.get(), increment.get(), nullptr, o); }, 11},
        {"update by field map: the old tuple", putAck(oldEntry.get(), newEntry.get()),
         [&](Ref<Core::Tuple>& out) { PutOptions o; return space->update(out, stored.get(), fields.get(), nullptr, o); }, 10},
        {"unlock: never a tuple, the out reference left as given", [&] { Ref<UnlockAck> a(new UnlockAck()); a->setEntry(oldEntry.get()); return Ref<SpaceRsp>(a); },
         [&](Ref<Core::Tuple>& out) { return space->unlock(out, stored.get(), nullptr, 0); }, 99},
        {"lock: the locked tuple", [&] { Ref<LockAck> a(new LockAck()); a->setEntry(oldEntry.get()); return Ref<SpaceRsp>(a); },
         [&](Ref<Core::Tuple>& out) { return space->lock(out, stored.get(), nullptr, false, 0, "", ""); }, 10},
        {"lock with forget: none", [&] { Ref<LockAck> a(new LockAck()); a->setEntry(oldEntry.get()); return Ref<SpaceRsp>(a); },
         [&](Ref<Core::Tuple>& out) { return space->lock(out, stored.get(), nullptr, true, 0, "", ""); }, -1},
        {"get: the stored tuple", [&] { Ref<GetAck> a(new GetAck()); a->setEntry(oldEntry.get()); return Ref<SpaceRsp>(a); },
         [&](Ref<Core::Tuple>& out) { return space->get(out, stored.get(), nullptr); }, 10},
        {"get: no entry is none", [&] { return Ref<SpaceRsp>(new GetAck()); },
         [&](Ref<Core::Tuple>& out) { return space->get(out, stored.get(), nullptr); }, -1},
        {"take: the removed tuple", [&] { Ref<TakeAck> a(new TakeAck()); a->setEntry(oldEntry.get()); return Ref<SpaceRsp>(a); },
         [&](Ref<Core::Tuple>& out) { TakeOptions o; return space->take(out, stored.get(), nullptr, o); }, 10},
        {"take: a null entry is none", [&] { Ref<TakeAck> a(new TakeAck()); a->setEntry(nullEntry.get()); return Ref<SpaceRsp>(a); },
         [&](Ref<Core::Tuple>& out) { TakeOptions o; return space->take(out, stored.get(), nullptr, o); }, -1},
    };
    for (const Read& c : cases) {
        SCOPED_TRACE(c.form);
        actor().answer = [&c](SpaceRequest*) { return c.answer(); };
        Ref<Core::Tuple> out = tuple(9, 99);  // released first
        Err err = c.call(out);
        ASSERT_FALSE(err) << err->toString();
        EXPECT_EQ(c.value, v(out.get()));
    }
}

TEST_F(SpaceOperationsTest, RefusalsAndOddAnswersComeBackAsErrors) {
    // The refusal's stored tuple arrives without a definition.
    Ref<Core::Tuple> bare(new Core::Tuple());
    const struct {
        const char* form;
        bool definitionGiven;
        std::function<Err()> call;
    } forms[] = {
        {"put", true, [&] { PutOptions o; Ref<Core::Tuple> out; return space->put(out, tuple(1, 1).get(), nullptr, o); }},
        {"take", true, [&] { TakeOptions o; Ref<Core::Tuple> out; return space->take(out, tuple(1, 1).get(), nullptr, o); }},
        {"compareAndPut", true, [&] { PutOptions o; return space->compareAndPut(nullptr, tuple(1, 1).get(), nullptr, o); }},
        {"get", false, [&] { Ref<Core::Tuple> out; return space->get(out, tuple(1, 1).get(), nullptr); }},
        {"lock", false, [&] { Ref<Core::Tuple> out; return space->lock(out, tuple(1, 1).get(), nullptr, false, 0, "", ""); }},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.form);
        bare = new Core::Tuple();
        actor().answer = [&](SpaceRequest*) { return nack("tuple_mismatch", bare.get()); };
        Err err = f.call();
        ASSERT_TRUE(err);
        EXPECT_EQ("tuple_mismatch", code(err));
        EXPECT_EQ(Core::StringValue(f.form), err->getTrace().back()->getFunction());
        auto* attached = dynamic_cast<Core::Tuple*>(err->getObject().get());
        ASSERT_TRUE(attached);
        EXPECT_EQ(f.definitionGiven ? def->getTupleDef() : nullptr, attached->getTupleDef());

        actor().answer = [](SpaceRequest*) { return Ref<SpaceRsp>(new OddAck()); };
        err = f.call();
        EXPECT_EQ("bad_rsp", code(err));
        EXPECT_EQ('\n', err->getTrace()[0]->getMsg().c_str()[0]);

        actor().answer = [](SpaceRequest*) { return Ref<SpaceRsp>(); };
        err = f.call();
        EXPECT_EQ("no_rsp", code(err));
    }
}


// A put or take is filed in the caller's transaction only when all four
// hold; asynchronous and field-map writes are never filed.
TEST_F(SpaceOperationsTest, TransactionUpdatesOnlyWhenEveryConditionHolds) {
    Context* context = metaspace->getContextManager()->getThreadContext();
    Ref<Core::ResourceId> txn;
    ASSERT_FALSE(metaspace->getResourceIdFactory()->createTransactionId(txn));
    Ref<ScriptedSpace> system(new ScriptedSpace());
    system->system = true;
    init(system.get(), "$sys", def.get());
    Ref<Entry> written = entry(tuple(1, 1).get());
    auto answerAll = [&](ScriptedActor& a) {
        a.answer = [&](SpaceRequest* r) -> Ref<SpaceRsp> {
            if (dynamic_cast<TakeReq*>(r->getMessage())) {
                Ref<TakeAck> ack(new TakeAck());
                ack->setEntry(written.get());
                ack->setRouted(r->getMessage()->isRouted());
                return Ref<SpaceRsp>(ack);
            }
            Ref<PutAck> ack(new PutAck());
            ack->setNewEntry(written.get());
            ack->setRouted(r->getMessage()->isRouted());
            return Ref<SpaceRsp>(ack);
        };
    };
    answerAll(actor());
    answerAll(*system->actor());
    Ref<Heard> answers(new Heard());
    for (int mask = 0; mask < 16; ++mask) {
        const bool routedRequest = mask & 1, routedSite = mask & 2, systemSpace = mask & 4, open = mask & 8;
        SCOPED_TRACE(mask);
        ScriptedSpace* target = systemSpace ? system.get() : space.get();
        target->getComponents()->m_isSiteRouted = routedSite;
        context->setTransactionId(open ? txn.get() : nullptr);
        context->clearTransaction();
        PutOptions po;
        po.m_isRouted = routedRequest;
        TakeOptions to;
        to.m_isRouted = routedRequest;
        Ref<Core::Tuple> out;
        ASSERT_FALSE(target->put(out, tuple(1, 1).get(), txn.get(), po));
        ASSERT_FALSE(target->take(out, tuple(1, 1).get(), txn.get(), to));
        Ref<Core::TupleList> two(new Core::TupleList());
        two->push_back(tuple(2, 2));
        Ref<Core::ResultList> results(new Core::ResultList());
        ASSERT_FALSE(target->putAll(results.get(), two.get(), txn.get(), po));
        ASSERT_FALSE(target->putAsync(answers.get(), nullptr, tuple(3, 3).get(), txn.get(), po));
        Ref<Core::HashMap> fields(new Core::HashMap());
        fields->insert(Core::Value("v"), Core::Value(int64_t(5)));
        ASSERT_FALSE(target->update(out, tuple(1, 1).get(), fields.get(), txn.get(), po));
        const bool filed = routedRequest && routedSite && !systemSpace && open;
        const Context::UpdateMap& updates = context->getSpaceUpdates();
        if (!filed) {
            EXPECT_EQ(0u, updates.size());
            continue;
        }
        ASSERT_EQ(1u, updates.size());
        const Context::UpdateList& list = updates.begin().value();
        std::vector<StoreUpdate::Kind> kinds;
        for (const Ref<SpaceUpdate>& u : list) kinds.push_back(u->getKind());
        // The put, the take and the batch's put.
        EXPECT_EQ((std::vector<StoreUpdate::Kind>{StoreUpdate::PUT, StoreUpdate::TAKE, StoreUpdate::PUT}), kinds);
    }
    context->setTransactionId(nullptr);
    system->stop();
}

TEST_F(SpaceOperationsTest, BatchesShareOneLockIdKeepTheirOrderAndFailInPlace) {
    Ref<Core::TupleList> tuples(new Core::TupleList());
    for (int64_t k = 1; k <= 4; ++k) tuples->push_back(tuple(k, k * 10));
    Ref<Entry> old = entry(tuple(1, 7).get());
    // Key 2 refused, key 3 answered by the wrong kind, key 4 never answered.
    actor().answer = [&](SpaceRequest* r) -> Ref<SpaceRsp> {
        const int64_t k = r->getMessage()->getKeyTuple()->getValueByName("k").getInt64();
        if (k == 2) return nack("entry_locked");
        if (k == 3) return Ref<SpaceRsp>(new OddAck());
        if (k == 4) return Ref<SpaceRsp>();
        Ref<PutAck> ack(new PutAck());
        ack->setOldEntry(old.get());
        return Ref<SpaceRsp>(ack);
    };
    Ref<Core::ResultList> results(new Core::ResultList());
    results->push_back(Ref<Core::Object>());  // what was there stays
    PutOptions options;
    options.m_lockWait = 120;
    ASSERT_FALSE(space->putAll(results.get(), tuples.get(), nullptr, options));
    EXPECT_EQ(1, actor().sets);
    EXPECT_EQ(2, actor().priorities.back());
    ASSERT_EQ(4u, actor().seen.size());
    Core::ResourceId* lockId = nullptr;
    std::vector<int32_t> indexes;
    for (auto& child : actor().seen) {
        auto* put = dynamic_cast<PutReq*>(child->getMessage());
        ASSERT_TRUE(put);
        if (!lockId) lockId = put->getLockId();
        EXPECT_EQ(0, lockId->compare(put->getLockId()));
        EXPECT_EQ(2, child->getInitialLockLives());
        EXPECT_EQ(child->getMessage()->getKeyTuple()->getValueByName("k").getInt64() - 1, child->getIndex());
        indexes.push_back(child->getIndex());
    }
    ASSERT_EQ(5u, results->size());
    EXPECT_FALSE((*results)[0]);
    EXPECT_EQ(7, v(dynamic_cast<Core::Tuple*>((*results)[1].get())));
    const char* expected[] = {"entry_locked", "bad_rsp", "no_rsp"};
    for (int i = 0; i < 3; ++i) {
        auto* err = dynamic_cast<Core::Exception*>((*results)[2 + i].get());
        ASSERT_TRUE(err) << i;
        EXPECT_EQ(expected[i], err->getRootCause().str());
    }

    // Nothing is sent for an empty list, or when an input is bad part-way.
    const size_t seen = actor().seen.size();
    Ref<Core::TupleList> none(new Core::TupleList());
    ASSERT_FALSE(space->putAll(results.get(), none.get(), nullptr, options));
    Ref<Core::TupleList> holed(new Core::TupleList());
    holed->push_back(tuple(1, 1));
    holed->push_back(Ref<Core::Tuple>());
    EXPECT_EQ("tuple_invalid", code(space->putAll(results.get(), holed.get(), nullptr, options)));
    Ref<PutOptionsList> perTuple(new PutOptionsList());
    perTuple->push_back(PutOptions());
    perTuple->push_back(PutOptions());
    (*perTuple)[1].m_filter = "v >";
    Ref<Core::TupleList> two(new Core::TupleList());
    two->push_back(tuple(1, 1));
    two->push_back(tuple(2, 2));
    EXPECT_TRUE(space->putAll(results.get(), two.get(), nullptr, perTuple.get()));
    EXPECT_EQ(seen, actor().seen.size());
    EXPECT_EQ(1, actor().sets);
    EXPECT_EQ(5u, results->size());
}

TEST_F(SpaceOperationsTest, EveryBatchFormAppendsOneItemPerInput) {
    Ref<Core::TupleList> keys(new Core::TupleList());
    for (int64_t k = 1; k <= 3; ++k) keys->push_back(tuple(k, k));
    Ref<Entry> held = entry(tuple(0, 5).get(), true);
    actor().answer = [&](SpaceRequest* r) -> Ref<SpaceRsp> {
        const int64_t k = r->getMessage()->getKeyTuple()->getValueByName("k").getInt64();
        if (k == 2) return nack("entry_not_found");
        SpaceReq* m = r->getMessage();
        if (dynamic_cast<GetReq*>(m)) { Ref<GetAck> a(new GetAck()); a->setEntry(held.get()); return Ref<SpaceRsp>(a); }
        if (dynamic_cast<TakeReq*>(m)) { Ref<TakeAck> a(new TakeAck()); a->setEntry(held.get()); return Ref<SpaceRsp>(a); }
        if (dynamic_cast<LockReq*>(m)) { Ref<LockAck> a(new LockAck()); a->setEntry(held.get()); return Ref<SpaceRsp>(a); }
        return Ref<SpaceRsp>(new UnlockAck());
    };
    // A null entry: get and lock give its tuple, take gives none.
    const struct {
        const char* form;
        std::function<Err(Core::ResultList*)> call;
        int64_t first;
    } forms[] = {
        {"getAll", [&](Core::ResultList* r) { GetOptions o; return space->getAll(r, keys.get(), nullptr, o); }, 5},
        {"takeAll", [&](Core::ResultList* r) { TakeOptions o; return space->takeAll(r, keys.get(), nullptr, o); }, -1},
        {"lockAll", [&](Core::ResultList* r) { return space->lockAll(r, keys.get(), nullptr, false, 0, ""); }, 5},
        {"unlockAll", [&](Core::ResultList* r) { return space->unlockAll(r, keys.get(), nullptr, 0); }, -1},
        {"compareAndTakeAll", [&](Core::ResultList* r) { TakeOptions o; return space->compareAndTakeAll(r, keys.get(), nullptr, o); }, -1},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.form);
        Ref<Core::ResultList> results(new Core::ResultList());
        ASSERT_FALSE(f.call(results.get()));
        ASSERT_EQ(3u, results->size());
        EXPECT_EQ(f.first, v(dynamic_cast<Core::Tuple*>((*results)[0].get())));
        auto* err = dynamic_cast<Core::Exception*>((*results)[1].get());
        ASSERT_TRUE(err);
        EXPECT_EQ("entry_not_found", err->getRootCause().str());
    }
}

// A list of get options gives each key its own; a short list or a bad
// filter part-way sends nothing.
TEST_F(SpaceOperationsTest, AGetOptionsListGivesEachKeyItsOwnFilter) {
    Ref<Core::TupleList> keys(new Core::TupleList());
    for (int64_t k = 1; k <= 3; ++k) keys->push_back(tuple(k, k));
    Ref<GetOptionsList> perKey(new GetOptionsList());
    for (const char* filter : {"v > 1", "", "v < 9"}) {
        perKey->push_back(GetOptions());
        perKey->back().m_filter = filter;
    }
    Ref<Core::ResultList> results(new Core::ResultList());
    ASSERT_FALSE(space->getAll(results.get(), keys.get(), nullptr, perKey.get()));
    EXPECT_EQ(3u, results->size());
    ASSERT_EQ(3u, actor().seen.size());
    std::vector<std::string> filters;
    for (const auto& r : actor().seen) {
        const Core::StringValue& filter = dynamic_cast<GetReq*>(r->getMessage())->getFilter();
        filters.push_back(filter.isEmpty() ? std::string() : filter.str());
    }
    EXPECT_EQ((std::vector<std::string>{"v > 1", "", "v < 9"}), filters);

    (*perKey)[1].m_filter = "v >";
    EXPECT_TRUE(space->getAll(results.get(), keys.get(), nullptr, perKey.get()));
    perKey->pop_back();
    EXPECT_EQ("invalid_arg", code(space->getAll(results.get(), keys.get(), nullptr, perKey.get())));
    EXPECT_EQ(3u, actor().seen.size());
    EXPECT_EQ(3u, results->size());
}

TEST_F(SpaceOperationsTest, ComparesRefuseDifferentKeysBeforeSending) {
    PutOptions options;
    Err err = space->compareAndPut(tuple(1, 1).get(), tuple(2, 1).get(), nullptr, options);
    EXPECT_EQ("tuple_invalid", code(err));
    EXPECT_STREQ("compare tuple and new tuple have different keys", err->getTrace()[0]->getMsg().c_str());
    EXPECT_EQ("tuple_invalid", code(space->compareAndPutAsync(nullptr, nullptr, tuple(1, 1).get(),
                                                             tuple(2, 1).get(), nullptr, options)));
    Ref<Core::TupleList> olds(new Core::TupleList());
    Ref<Core::TupleList> news(new Core::TupleList());
    olds->push_back(tuple(1, 1));
    news->push_back(tuple(1, 2));
    olds->push_back(tuple(2, 1));
    news->push_back(tuple(3, 1));
    err = space->compareAndPutAll(nullptr, olds.get(), news.get(), nullptr, options);
    EXPECT_EQ("tuple_invalid", code(err));
    EXPECT_STREQ("compare tuple and new tuple have different keys for index=1",
                 err->getTrace()[0]->getMsg().c_str());
    (*olds)[1] = Ref<Core::Tuple>();
    (*news)[1] = Ref<Core::Tuple>();
    EXPECT_STREQ("both new and old tuple are null",
                 space->compareAndPutAll(nullptr, olds.get(), news.get(), nullptr, options)->getTrace()[0]->getMsg().c_str());
    TakeOptions takeOptions;
    EXPECT_STREQ("old tuple is null",
                 space->compareAndTakeAll(nullptr, olds.get(), nullptr, takeOptions)->getTrace()[0]->getMsg().c_str());
    // An asynchronous form without a handler is refused, not sent.
    EXPECT_EQ("invalid_arg", code(space->putAsync(nullptr, nullptr, tuple(1, 1).get(), nullptr, options)));
    // An invalid filter is reported, not sent without it.
    takeOptions.m_filter = "v >";
    EXPECT_TRUE(space->compareAndTake(tuple(1, 1).get(), nullptr, takeOptions));
    PutOptions badFilter;
    badFilter.m_filter = "v >";
    Ref<Heard> answers(new Heard());
    EXPECT_TRUE(space->recoverAsync(answers.get(), nullptr, tuple(1, 1).get(), nullptr, badFilter));
    EXPECT_EQ(0u, actor().seen.size());
}

TEST_F(SpaceOperationsTest, FieldMapsAreExpressionsValidatedBeforeAnyIdIsMade) {
    const struct {
        const char* name;
        Core::Value value;
        bool inPlace;
        const char* code;  // "" when accepted
    } cases[] = {
        {"v", Core::Value("v * 2"), false, ""},
        {"s", Core::Value("'v * 2'"), false, ""},
        {"v", Core::Value("v *"), false, "*"},  // does not parse
        {"k", Core::Value(int64_t(1)), false, "bad_operand"},
        {"nope", Core::Value(int64_t(1)), false, "unknown_field"},
        {"$ttl", Core::Value(int64_t(1000)), false, ""},
        {"$ttl", Core::Value(int64_t(1000)), true, "bad_operand"},
        {"s", Core::Value("'x'"), true, "bad_operand"},
        {"v", Core::Value("'text'"), false, "bad_operand"},
    };
    actor().answer = [](SpaceRequest*) { return Ref<SpaceRsp>(new PutAck()); };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.value.getString() ? c.value.getString()->c_str() : "(number)"));
        Ref<Core::HashMap> fields(new Core::HashMap());
        fields->insert(Core::Value(c.name), c.value);
        PutOptions options;
        options.m_inPlace = c.inPlace;
        const uint64_t ids = metaspace->getResourceIdFactory()->getCounter();
        Ref<Core::Tuple> out;
        Err err = space->update(out, tuple(1, 1).get(), fields.get(), nullptr, options);
        if (!*c.code) {
            ASSERT_FALSE(err) << err->toString();
            auto* sent = dynamic_cast<UpdateKeyReq*>(actor().last());
            ASSERT_TRUE(sent);
            EXPECT_TRUE(sent->isForReady());
            continue;
        }
        ASSERT_TRUE(err);
        if (std::string(c.code) != "*") EXPECT_EQ(c.code, code(err));
        EXPECT_EQ(ids, metaspace->getResourceIdFactory()->getCounter());
    }
}

TEST_F(SpaceOperationsTest, AStoppedActorRefusesAtOnceAndNothingWaits) {
    ASSERT_FALSE(space->stop());
    Ref<Core::Tuple> out;
    PutOptions po;
    TakeOptions to;
    const Err errs[] = {
        space->put(out, tuple(1, 1).get(), nullptr, po),
        space->get(out, tuple(1, 1).get(), nullptr),
        space->take(out, tuple(1, 1).get(), nullptr, to),
        space->lock(out, tuple(1, 1).get(), nullptr, false, 0, "", ""),
        space->toLeech(),
    };
    for (const Err& err : errs) ASSERT_TRUE(err);
    EXPECT_EQ(0u, actor().seen.size());
    EXPECT_EQ(Core::StringValue("put"), errs[0]->getTrace().back()->getFunction());
    EXPECT_EQ(Core::StringValue("toLeech"), errs[4]->getTrace().back()->getFunction());
    space = nullptr;
}

TEST_F(SpaceOperationsTest, JoinNeedsTheRegisteredSpaceAndSeedingWaitsOnlyForSystemSpaces) {
    EXPECT_EQ(SpaceErrors::PEER_INVALID, space->join()->getRootCause());
    EXPECT_EQ(0u, actor().seen.size());

    // A user space does not wait for the change to seeder.
    actor().holdRoleChanges = true;
    ASSERT_FALSE(space->toSeeder());
    ASSERT_EQ(1u, actor().held.size());
    auto* change = dynamic_cast<PeerChangeReq*>(actor().held[0]->getMessage());
    ASSERT_TRUE(change);
    EXPECT_EQ(PeerChangeReq::TO_SEEDER, change->getChangeKind());
    EXPECT_EQ(0, actor().priorities.back());
    EXPECT_EQ(-1, actor().held[0]->getInitialProtocolLives());

    // A system space waits, and reads the refusal.
    Ref<ScriptedSpace> system(new ScriptedSpace());
    system->system = true;
    init(system.get(), "$members", def.get());
    system->actor()->answer = [](SpaceRequest*) { return nack("seeder_refused"); };
    EXPECT_EQ("seeder_refused", code(system->toSeeder()));
    system->actor()->answer = nullptr;
    EXPECT_FALSE(system->toSeeder());
    system->stop();
}

TEST_F(SpaceOperationsTest, RoleChangesOnOneSpaceRunOneAtATime) {
    actor().holdRoleChanges = true;
    std::atomic<int> done{0};
    std::thread first([&] { EXPECT_FALSE(space->toLeech()); ++done; });
    // The first change is with the actor before the second starts.
    for (int i = 0; i < 2000 && actor().seenCount() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(1u, actor().seenCount());
    std::thread second([&] { EXPECT_FALSE(space->forceLeave()); ++done; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(1u, actor().seenCount()) << "the second change got past the space mutex";
    actor().held[0]->acknowledge(Ref<SpaceAck>(new SpaceAck()).get(), nullptr);
    first.join();
    for (int i = 0; i < 2000 && actor().seenCount() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(2u, actor().seenCount());
    auto* leave = dynamic_cast<PeerChangeReq*>(actor().held[1]->getMessage());
    EXPECT_EQ(PeerChangeReq::LEAVE, leave->getChangeKind());
    EXPECT_TRUE(leave->isForced());
    actor().held[1]->acknowledge(Ref<SpaceAck>(new SpaceAck()).get(), nullptr);
    second.join();
    EXPECT_EQ(2, done.load());
}

TEST_F(SpaceOperationsTest, FilePersisterConfigurationHoldsOnlyTheKeysItReads) {
    Ref<SpaceMemberDef> member(new SpaceMemberDef());
    member->setDataStore("/data/orders");
    ASSERT_FALSE(space->setSpaceMemberDef(member.get()));
    Ref<Core::Map> config = space->getFilePersisterConfig();
    std::vector<std::string> keys;
    for (Core::MapConstIter it = static_cast<const Core::Map*>(config.get())->begin();
         it != static_cast<const Core::Map*>(config.get())->end(); ++it)
        keys.push_back(it.key()->getString()->c_str());
    EXPECT_EQ(std::vector<std::string>{"data_store"}, keys);
}

}  // namespace
