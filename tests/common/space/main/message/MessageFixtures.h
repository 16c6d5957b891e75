#pragma once

// What the message tests share: one small space (the entry tests' definition),
// a filled and a sparse instance of every registered message class, and the
// splitting of a block into its items.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/gmp/Route.h"
#include "common/space/main/Entry.h"
#include "common/space/main/EntryFixtures.h"
#include "common/space/main/message/CancelAck.h"
#include "common/space/main/message/CancelReq.h"
#include "common/space/main/message/CommitReq.h"
#include "common/space/main/message/CompleteReq.h"
#include "common/space/main/message/ForwardReq.h"
#include "common/space/main/message/GetAck.h"
#include "common/space/main/message/GetReq.h"
#include "common/space/main/message/LockAck.h"
#include "common/space/main/message/LockReq.h"
#include "common/space/main/message/PutAck.h"
#include "common/space/main/message/PutReq.h"
#include "common/space/main/message/RollbackReq.h"
#include "common/space/main/message/SpaceAck.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/SyncGetReq.h"
#include "common/space/main/message/TakeAck.h"
#include "common/space/main/message/TakeReq.h"
#include "common/space/main/message/UnlockAck.h"
#include "common/space/main/message/UnlockReq.h"
#include "common/space/main/message/UpdateAllReq.h"
#include "common/space/main/message/CleanAck.h"
#include "common/space/main/message/CleanReq.h"
#include "common/space/main/message/ClearAck.h"
#include "common/space/main/message/ClearAllReq.h"
#include "common/space/main/message/ClearReq.h"
#include "common/space/main/message/LoadReq.h"
#include "common/space/main/message/GetAllEntryCountReq.h"
#include "common/space/main/message/GenericAck.h"
#include "common/space/main/message/GenericManyReq.h"
#include "common/space/main/message/GenericReq.h"
#include "common/space/main/message/GetEntriesReq.h"
#include "common/space/main/message/GetSpaceStateReq.h"
#include "common/space/main/message/InvokeKeyReq.h"
#include "common/space/main/message/InvokeMemberReq.h"
#include "common/space/main/message/InvokeRsp.h"
#include "common/space/main/message/MapAck.h"
#include "common/space/main/message/MapReq.h"
#include "common/space/main/message/ObjectAck.h"
#include "common/space/main/message/CursorAck.h"
#include "common/space/main/message/CursorAllReq.h"
#include "common/space/main/message/CursorReq.h"
#include "common/space/main/message/QueryAck.h"
#include "common/space/main/message/QueryAllAck.h"
#include "common/space/main/message/QueryAllReq.h"
#include "common/space/main/message/QueryReq.h"
#include "common/space/main/message/LockUpdate.h"
#include "common/space/main/message/PutUpdate.h"
#include "common/space/main/message/RollbackUpdate.h"
#include "common/space/main/message/TakeUpdate.h"
#include "common/space/main/message/UnlockUpdate.h"
#include "core/collection/HashMap.h"
#include "core/collection/TreeMap.h"
#include "core/collection/Vector.h"
#include "common/space/main/message/GetEntryCountAck.h"
#include "common/space/main/message/GetEntryCountReq.h"
#include "common/space/main/message/SyncAck.h"
#include "common/space/main/message/SyncReq.h"
#include "common/space/main/message/TriggerSyncAck.h"
#include "common/space/main/message/TriggerSyncReq.h"
#include "common/space/main/message/UpdateKeyReq.h"
#include "common/space/main/message/UpdateReq.h"
#include "common/space/main/operation/Increment.h"
#include "common/space/main/operation/Update.h"
#include "common/space/query/main/tree/FieldValueNode.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/query/main/tree/IdentifierNode.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/RangeNode.h"
#include "core/collection/StringList.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "support/CaptureLogger.h"
#include "support/Wire.h"

namespace TestMessages {

using Core::Ref;

struct Fixture {
    // Keeps the filters' chatter and the writers' reports out of the output.
    TestLog::CaptureLogger& log = TestLog::CaptureLogger::install();
    Ref<Core::TupleDef> def = TestEntries::makeDef();
    Ref<Core::Tuple> tuple = TestEntries::makeTuple(def.get(), 7, "seven");
    Ref<Core::Tuple> other = TestEntries::makeTuple(def.get(), 7, "old");
    Ref<Core::Tuple> key = tuple->toKeyTuple();

    Ref<Core::ResourceId> id(uint64_t n) const { return TestEntries::makeId(n); }

    static Core::MemberId member(uint16_t port) {
        return Core::MemberId(1700000000, 0x0A000001, port, 1);
    }
    // Members on ports 1, 2 and 3, in that order.
    Ref<Route> route() const {
        Ref<Route> r(new Route());
        for (uint16_t p = 1; p <= 3; ++p) r->pushBack(member(p));
        return r;
    }
    // name = 'seven'
    Ref<QueryNode> filter() const {
        Ref<QueryNode> field(new IdentifierNode("s", "name"));
        Ref<QueryNode> value(new LiteralNode("s", Core::Value("seven")));
        return Ref<QueryNode>(new RangeNode("s", RangeNode::EQ, field.get(), value.get()));
    }
    Ref<Entry> entry(uint64_t n) const {
        Ref<Entry> e(new Entry());
        e->setEntryId(id(n).get());
        e->setRequestId(id(n + 100).get());
        e->setValueTuple(tuple.get());
        e->setTtl(1000);
        e->setDigest(tuple->getDigest());
        return e;
    }
    Ref<Core::StringList> names() const {
        Ref<Core::StringList> list(new Core::StringList());
        list->push_back("name");
        return list;
    }
    // name = 'eight'
    Ref<FieldValueNodeList> assignments() const {
        Ref<FieldValueNodeList> list(new FieldValueNodeList());
        Ref<QueryNode> value(new LiteralNode("s", Core::Value("eight")));
        list->append(Ref<FieldValueNode>(new FieldValueNode("name", value.get())).get());
        return list;
    }
    Ref<UpdateStmt> statement() const {
        Ref<UpdateStmt> stmt(new UpdateStmt("s", "SET name = 'eight' WHERE name = 'seven'"));
        stmt->setUpdateList(assignments().get());
        stmt->setWhereNode(filter().get());
        return stmt;
    }
    // One entry only, so that its block does not depend on a table's order.
    Ref<Core::HashMap> hashOf(const char* key, const Core::Value& value) const {
        Ref<Core::HashMap> map(new Core::HashMap());
        map->insert(Core::Value(key), value);
        return map;
    }
    Ref<UniqueTuple> unique(uint64_t n) const {
        return Ref<UniqueTuple>(new UniqueTuple(tuple.get(), id(n).get(), 1000, false, 0));
    }
    Ref<CursorNodeState> state(uint16_t port) const {
        return Ref<CursorNodeState>(new CursorNodeState(unique(20 + port).get(), member(port), 5, 6));
    }
    // The filter compiled for space "s".
    Ref<SpaceFilter> spaceFilter() const {
        Ref<SpaceFilter> f(new SpaceFilter("name = 'seven'"));
        EXPECT_FALSE(f->initialize("s"));
        return f;
    }
    // Every base field and flag of a request away from its default.
    void fillBase(SpaceReq& r) const {
        r.setEntryRequestId(id(90).get());
        r.setRoute(route().get());
        r.setEntryId(id(91).get());
        r.setInstanceNum(1);
        r.setViewNum(12);
        r.setViewNumSet(true);
        r.setSynced(true);
        r.setLockWait(true);
        r.setRetry(true);
        r.setForLoading(true);
        r.setForReady(true);
        r.setRouted(true);
        r.setUndoOnFailure(true);
    }
    void fillBase(SpaceRsp& r) const {
        r.setEntryRequestId(id(90).get());
        r.setRoute(route().get());
        r.setRetry(true);
        r.setRouted(true);
    }
    // A request of the base's identity: id 1, the key tuple, its digest.
    SpaceReq* base(SpaceReq* r, bool full) const {
        r->setRequestId(id(1).get());
        r->setKeyTuple(key.get());
        r->setDigest(tuple->getDigest());
        if (full) fillBase(*r);
        return r;
    }
};

enum Family { REQUEST, ACKNOWLEDGEMENT, FAILURE, UPDATE };

struct Case {
    const char* name;
    Family family;
    // A filled instance (every optional object there, flags away from their
    // defaults) or a sparse one (optional objects absent).
    std::function<Ref<Core::Object>(const Fixture&, bool full)> make;
    // Items of the block (the nested base block counting as one; for the
    // plain responses, the response's own items) that must be there for a
    // cut block to read.
    size_t minItems;
};

inline std::vector<Case> allCases() {
    using O = Ref<Core::Object>;
    return {
        {"SpaceAck", ACKNOWLEDGEMENT,
         [](const Fixture& s, bool full) {
             Ref<SpaceAck> a(new SpaceAck(s.id(1).get(), 77, 2, 9));
             if (full) s.fillBase(*a);
             return O(a);
         },
         5},
        {"SpaceNack", FAILURE,
         [](const Fixture& s, bool full) {
             Ref<Core::Exception> e(new Core::Exception(SpaceErrors::ENTRY_LOCKED, "locked", "F.cpp", 3, "put"));
             Ref<PutReq> r(new PutReq());
             s.base(r.get(), full);
             Ref<SpaceNack> n(new SpaceNack(r.get(), e.get()));
             return O(n);
         },
         10},
        {"ForwardReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<CommitReq> inner(new CommitReq(s.id(5).get(), s.key.get(), 3, s.id(6).get()));
             if (!full) return O(new ForwardReq(inner.get()));
             ForwardReq::Lives lives;
             lives.m_childIndex = 4;
             lives.m_lockLives = 1;
             lives.m_lockLivesLeft = 2;
             lives.m_protocolLives = 3;
             lives.m_protocolLivesLeft = 4;
             lives.m_spaceLives = 5;
             lives.m_spaceLivesLeft = 6;
             lives.m_isRequestRetry = lives.m_removeOnRevisit = lives.m_isLocalClient = true;
             lives.m_isTried = lives.m_retryOnChildComplete = lives.m_isSelfManaged = true;
             Ref<ForwardReq> f(new ForwardReq(inner.get(), lives));
             f->setViewNum(3);
             f->setViewNumSet(true);
             return O(f);
         },
         2},
        {"CompleteReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<PutReq> r(new PutReq());
             s.base(r.get(), full);
             Ref<CompleteReq> c(new CompleteReq(r.get()));
             c->setFromRemoteClient(full);
             return O(c);
         },
         1},
        {"CommitReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<CommitReq> c(new CommitReq(s.id(1).get(), s.key.get(), 3, s.id(2).get()));
             if (full) s.fillBase(*c);
             return O(c);
         },
         2},
        {"RollbackReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<RollbackReq> c(new RollbackReq(s.id(1).get(), s.key.get(), 3, s.id(2).get()));
             if (full) s.fillBase(*c);
             return O(c);
         },
         2},
        {"CancelReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<CancelReq> c(new CancelReq(s.id(1).get(), s.id(2).get()));
             if (full) s.fillBase(*c);
             return O(c);
         },
         2},
        {"CancelAck", ACKNOWLEDGEMENT,
         [](const Fixture& s, bool full) {
             Ref<CancelAck> a(new CancelAck(s.id(1).get(), 3, 0, 4, s.id(2).get(), full));
             if (full) s.fillBase(*a);
             return O(a);
         },
         2},
        {"PutReq", REQUEST,
         [](const Fixture& s, bool full) {
             if (!full)
                 return O(new PutReq(s.id(1).get(), s.tuple.get(), nullptr, nullptr, -1, -1, "", nullptr));
             Ref<PutReq> p(new PutReq(s.id(1).get(), s.tuple.get(), s.other.get(), s.id(2).get(),
                                      s.id(3).get(), 500, 600, "name = 'seven'", s.filter().get()));
             s.fillBase(*p);
             p->setLogNum(42);
             p->setLockScope(true);
             p->setDoReload(true);
             p->setLoad(true);
             p->setCheckMiss(false);
             p->setDoLock(true);
             p->setDoUnlock(true);
             p->setDoForget(true);
             p->setDoOverwrite(false);
             p->setHasLogNum(true);
             return O(p);
         },
         5},
        {"PutAck", ACKNOWLEDGEMENT,
         [](const Fixture& s, bool full) {
             Ref<PutReq> r(new PutReq());
             s.base(r.get(), full);
             return O(new PutAck(r.get(), s.entry(8).get(), full ? s.entry(9).get() : nullptr));
         },
         3},
        {"TakeReq", REQUEST,
         [](const Fixture& s, bool full) {
             if (!full) return O(new TakeReq(s.id(1).get(), s.key.get(), nullptr, nullptr, -1, "", nullptr));
             Ref<TakeReq> t(new TakeReq(s.id(1).get(), s.key.get(), s.id(2).get(), s.id(3).get(), 700,
                                        "name = 'seven'", s.filter().get()));
             s.fillBase(*t);
             t->setLogNum(43);
             t->setLockScope(true);
             t->setDoEvict(true);
             t->setDoExpire(true);
             t->setDoCompare(true);
             t->setDoLock(true);
             t->setDoUnlock(true);
             t->setDoForget(true);
             t->setDoClear(true);
             t->setHasLogNum(true);
             t->setDoTombstone(true);
             return O(t);
         },
         3},
        {"TakeAck", ACKNOWLEDGEMENT,
         [](const Fixture& s, bool full) {
             Ref<TakeReq> r(new TakeReq());
             s.base(r.get(), full);
             return O(new TakeAck(r.get(), full ? s.entry(8).get() : nullptr));
         },
         2},
        {"LockReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<LockReq> l(new LockReq(s.id(1).get(), s.key.get(), full ? s.id(2).get() : nullptr,
                                        s.id(3).get(), full ? 800 : -1, full ? "name = 'seven'" : "",
                                        full ? s.filter().get() : nullptr));
             if (full) {
                 s.fillBase(*l);
                 l->setDebugInfo("thread 9");
                 l->setDoForget(true);
             }
             return O(l);
         },
         3},
        {"LockAck", ACKNOWLEDGEMENT,
         [](const Fixture& s, bool full) {
             Ref<LockReq> r(new LockReq());
             s.base(r.get(), full);
             Ref<LockAck> a(new LockAck(r.get(), full ? s.entry(8).get() : nullptr));
             a->setComplete(full);
             return O(a);
         },
         2},
        {"UnlockReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<UnlockReq> u(new UnlockReq(s.id(1).get(), s.key.get(), 3));
             u->setLockId(s.id(3).get());
             if (full) {
                 s.fillBase(*u);
                 u->setTransactionId(s.id(2).get());
                 u->setDoForget(false);
                 u->setDoRelease(true);
                 u->setDoExpire(true);
             }
             return O(u);
         },
         3},
        {"UnlockAck", ACKNOWLEDGEMENT,
         [](const Fixture& s, bool full) {
             Ref<UnlockReq> r(new UnlockReq());
             s.base(r.get(), full);
             Ref<UnlockAck> a(new UnlockAck(r.get(), full ? s.entry(8).get() : nullptr));
             a->setComplete(full);
             return O(a);
         },
         2},
        {"GetReq", REQUEST,
         [](const Fixture& s, bool full) {
             if (!full) return O(new GetReq(s.id(1).get(), s.key.get(), nullptr, "", nullptr, nullptr));
             Ref<GetReq> g(new GetReq(s.id(1).get(), s.key.get(), s.id(2).get(), "name = 'seven'",
                                      s.filter().get(), s.names().get()));
             s.fillBase(*g);
             g->setAnswered(true);
             g->setPutOnMiss(false);
             g->setIncludeNull(true);
             return O(g);
         },
         2},
        {"GetAck", ACKNOWLEDGEMENT,
         [](const Fixture& s, bool full) {
             Ref<GetReq> r(new GetReq());
             s.base(r.get(), full);
             return O(new GetAck(r.get(), s.entry(8).get(), full));
         },
         2},
        {"SyncGetReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<SyncGetReq> g(new SyncGetReq());
             s.base(g.get(), full);
             g->setAnswered(full);
             return O(g);
         },
         1},
        {"UpdateReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<Operation> op;
             if (full) {
                 Ref<Update> update(new Update());
                 update->setCompare("name", Core::Value("seven"));
                 update->setUpdate("name", Core::Value("eight"));
                 op = update;
             } else {
                 Ref<Increment> increment(new Increment());
                 increment->setIncrement("id", Core::Value(1));
                 op = increment;
             }
             Ref<UpdateReq> u(new UpdateReq(s.id(1).get(), s.key.get(), op.get(), full ? s.id(2).get() : nullptr,
                                            full ? s.id(3).get() : nullptr, full ? 10 : -1, full ? 20 : -1));
             if (full) {
                 s.fillBase(*u);
                 u->setLockScope(true);
                 u->setDoLock(true);
                 u->setDoUnlock(true);
                 u->setDoForget(true);
                 u->setInPlace(true);
             }
             return O(u);
         },
         4},
        {"UpdateKeyReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<UpdateKeyReq> u(new UpdateKeyReq(s.id(1).get(), s.key.get(), s.assignments().get(),
                                                  full ? s.id(2).get() : nullptr, full ? s.id(3).get() : nullptr,
                                                  full, full ? 10 : -1, full ? 20 : -1,
                                                  full ? "name = 'seven'" : "", full ? s.filter().get() : nullptr));
             if (full) {
                 s.fillBase(*u);
                 u->setLockScope(true);
                 u->setDoLock(true);
                 u->setDoUnlock(true);
                 u->setDoForget(true);
             }
             return O(u);
         },
         6},
        {"UpdateAllReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<UpdateAllReq> u(new UpdateAllReq(s.id(1).get(), s.statement().get(), full,
                                                  full ? s.id(4).get() : nullptr));
             if (full) s.fillBase(*u);
             return O(u);
         },
         3},
        {"CleanReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<CleanReq> c(new CleanReq(s.id(1).get(), s.key.get(), 3, full ? CleanReq::PUT_UPDATE : 0,
                                          full ? s.id(8).get() : nullptr));
             if (full) s.fillBase(*c);
             return O(c);
         },
         1},
        {"CleanAck", ACKNOWLEDGEMENT,
         [](const Fixture& s, bool full) {
             Ref<CleanReq> r(new CleanReq());
             s.base(r.get(), full);
             return O(new CleanAck(r.get()));
         },
         1},
        {"ClearAllReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<ClearAllReq> c(new ClearAllReq(s.id(1).get(), s.spaceFilter().get()));
             if (full) s.fillBase(*c);
             return O(c);
         },
         1},
        {"ClearReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<ClearAllReq> parent(new ClearAllReq(s.id(9).get(), s.spaceFilter().get()));
             Ref<ClearReq> c(new ClearReq(s.id(1).get(), full ? parent.get() : nullptr, 6));
             if (full) s.fillBase(*c);
             else c->setSpaceFilter(s.spaceFilter().get());
             return O(c);
         },
         4},
        {"ClearAck", ACKNOWLEDGEMENT,
         [](const Fixture& s, bool full) {
             Ref<ClearReq> r(new ClearReq());
             s.base(r.get(), full);
             return O(new ClearAck(r.get(), Fixture::member(4), full ? 12 : 0, full));
         },
         1},
        {"LoadReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<EntryList> list(new EntryList());
             list->add(s.entry(8).get());
             list->add(s.entry(9).get());
             Ref<LoadReq> l(new LoadReq(s.id(1).get(), full ? list.get() : nullptr));
             if (full) {
                 s.fillBase(*l);
                 l->setDoLoad(true);
             }
             return O(l);
         },
         2},
        {"SyncReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<SyncReq> r(new SyncReq(s.id(1).get(), s.entry(8).get(), full));
             if (full) s.fillBase(*r);
             return O(r);
         },
         2},
        {"SyncAck", ACKNOWLEDGEMENT,
         [](const Fixture& s, bool full) {
             Ref<SyncReq> r(new SyncReq());
             s.base(r.get(), full);
             return O(new SyncAck(r.get(), full));
         },
         1},
        {"TriggerSyncReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<TriggerSyncReq> t(new TriggerSyncReq(s.id(1).get(), s.key.get()));
             if (full) {
                 s.fillBase(*t);
                 t->setPendingReq(Ref<GetReq>(new GetReq(s.id(2).get(), s.key.get(), nullptr, "", nullptr, nullptr)).get());
             }
             return O(t);
         },
         2},
        {"TriggerSyncAck", ACKNOWLEDGEMENT,
         [](const Fixture& s, bool full) {
             Ref<TriggerSyncReq> t(new TriggerSyncReq(s.id(1).get(), s.key.get()));
             if (full) {
                 s.fillBase(*t);
                 t->setPendingReq(Ref<GetReq>(new GetReq(s.id(2).get(), s.key.get(), nullptr, "", nullptr, nullptr)).get());
             }
             return O(new TriggerSyncAck(t.get(), full ? s.entry(8).get() : nullptr));
         },
         3},
        {"GetAllEntryCountReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<GetAllEntryCountReq> g(new GetAllEntryCountReq());
             s.base(g.get(), full);
             if (full) {
                 g->setFilter("name = 'seven'");
                 g->setEntryInstanceNum(-1);
             }
             return O(g);
         },
         1},
        {"GetEntryCountReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<GetAllEntryCountReq> parent(new GetAllEntryCountReq());
             s.base(parent.get(), false);
             parent->setFilter("name = 'seven'");
             parent->setEntryInstanceNum(-1);
             Ref<GetEntryCountReq> g(new GetEntryCountReq(s.id(2).get(), full ? parent.get() : nullptr, 4));
             if (full) s.fillBase(*g);
             return O(g);
         },
         1},
        {"GetEntryCountAck", ACKNOWLEDGEMENT,
         [](const Fixture& s, bool full) {
             Ref<GetEntryCountReq> r(new GetEntryCountReq());
             s.base(r.get(), full);
             return O(new GetEntryCountAck(r.get(), Fixture::member(5), full ? 77 : 0));
         },
         1},
        {"MapReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<MapReq> m(new MapReq(s.id(1).get(), full ? "space.get_seeders" : "tuple_size"));
             if (full) {
                 m->getMap()->insert(Core::Value("entry_scope"), Core::Value(1));
                 s.fillBase(*m);
             }
             return O(m);
         },
         2},
        {"MapAck", ACKNOWLEDGEMENT,
         [](const Fixture& s, bool full) {
             Ref<MapReq> r(new MapReq());
             s.base(r.get(), full);
             Ref<MapAck> a(new MapAck(r.get()));
             if (full) a->getMap()->insert(Core::Value("count"), Core::Value(5ul));
             return O(a);
         },
         2},
        {"GenericManyReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<GenericManyReq> g(new GenericManyReq(s.id(1).get(), s.hashOf("$method", Core::Value("size")).get()));
             if (full) s.fillBase(*g);
             return O(g);
         },
         2},
        {"GenericReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<GenericManyReq> parent(new GenericManyReq(s.id(9).get(), s.hashOf("$method", Core::Value("max")).get()));
             Ref<GenericReq> g(new GenericReq(s.id(1).get(), full ? parent.get() : nullptr));
             if (full) s.fillBase(*g);
             return O(g);
         },
         2},
        {"GenericAck", ACKNOWLEDGEMENT,
         [](const Fixture& s, bool full) {
             Ref<GenericReq> r(new GenericReq());
             s.base(r.get(), full);
             Ref<GenericAck> a(new GenericAck(r.get(), Fixture::member(6)));
             if (full) a->getResultMap()->insert(Core::Value("count"), Core::Value(3L));
             return O(a);
         },
         6},
        {"ObjectAck", ACKNOWLEDGEMENT,
         [](const Fixture& s, bool full) {
             Ref<GenericManyReq> r(new GenericManyReq());
             s.base(r.get(), full);
             Ref<Core::TreeMap> results(new Core::TreeMap());
             results->insert(Core::Value("a-1"), Core::Value(s.hashOf("count", Core::Value(3L))));
             return O(new ObjectAck(r.get(), full ? results.get() : nullptr));
         },
         1},
        {"GetEntriesReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<Core::Vector> container(new Core::Vector());
             Ref<GetEntriesReq> g(new GetEntriesReq(s.id(1).get(), container.get(), full ? "name = 'seven'" : "",
                                                    full ? 4294967295u : 0));
             if (full) s.fillBase(*g);
             return O(g);
         },
         2},
        {"GetSpaceStateReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<GetSpaceStateReq> g(new GetSpaceStateReq(s.id(1).get()));
             if (full) s.fillBase(*g);
             return O(g);
         },
         1},
        {"InvokeReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<InvokeReq> i(new InvokeReq(s.id(1).get(), s.key.get(), 3,
                                            full ? s.hashOf("x", Core::Value(1)).get() : nullptr, "inv", "s"));
             if (full) s.fillBase(*i);
             return O(i);
         },
         2},
        {"InvokeKeyReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<InvokeKeyReq> i(new InvokeKeyReq(s.id(1).get(), s.key.get(),
                                                  full ? s.hashOf("x", Core::Value(1)).get() : nullptr, "inv", "s"));
             if (full) s.fillBase(*i);
             return O(i);
         },
         1},
        {"InvokeMemberReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<InvokeMemberReq> i(new InvokeMemberReq(s.id(1).get(), Fixture::member(7),
                                                        full ? s.hashOf("x", Core::Value(1)).get() : nullptr,
                                                        "inv", "s"));
             if (full) s.fillBase(*i);
             return O(i);
         },
         6},
        {"InvokeRsp", ACKNOWLEDGEMENT,
         [](const Fixture& s, bool full) {
             Ref<InvokeKeyReq> r(new InvokeKeyReq(s.id(1).get(), s.key.get(), nullptr, "inv", "s"));
             if (full) s.fillBase(*r);
             Ref<Core::Exception> failure(new Core::Exception(SpaceErrors::INVOCABLE_NOT_FOUND, "F.cpp", 1, "invoke"));
             Ref<InvocationResult> result(new InvocationResult(
                 Fixture::member(7), full ? s.hashOf("r", Core::Value(2)).get() : nullptr,
                 full ? nullptr : failure.get()));
             return O(new InvokeRsp(r.get(), result.get(), full));
         },
         2},
        {"QueryReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<QueryReq> q(new QueryReq(s.id(1).get(), s.spaceFilter().get(), full ? 10 : 0, full ? 100 : -1,
                                          full ? -1 : 0, full ? s.id(2).get() : nullptr,
                                          full ? s.id(3).get() : nullptr));
             if (full) s.fillBase(*q);
             return O(q);
         },
         5},
        {"QueryAllReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<QueryAllReq> q(new QueryAllReq(s.id(1).get(), s.spaceFilter().get(), full ? 10 : 0,
                                                full ? 100 : -1, full ? -1 : 0, full ? s.id(2).get() : nullptr));
             if (full) s.fillBase(*q);
             q->setStreamAcks(full);
             return O(q);
         },
         5},
        {"QueryAck", ACKNOWLEDGEMENT,
         [](const Fixture& s, bool full) {
             Ref<QueryReq> r(new QueryReq());
             s.base(r.get(), full);
             Ref<ResultSet> results(new ResultSet());
             if (full) {
                 results->add(s.unique(30).get());
                 results->add(s.unique(31).get());
                 results->setPartial(true);
             }
             return O(new QueryAck(r.get(), results.get(), Fixture::member(3), false));
         },
         2},
        {"QueryAllAck", ACKNOWLEDGEMENT,
         [](const Fixture& s, bool full) {
             Ref<QueryAllReq> r(new QueryAllReq());
             s.base(r.get(), full);
             Ref<QueryAllAck> a(new QueryAllAck(r.get(), full));
             if (full) {
                 Ref<ResultSet> results(new ResultSet());
                 results->add(s.unique(30).get());
                 Ref<QueryReq> seeder(new QueryReq());
                 s.base(seeder.get(), false);
                 a->getAcks()->add(Ref<QueryAck>(new QueryAck(seeder.get(), results.get(), Fixture::member(3), true)).get());
             }
             return O(a);
         },
         2},
        {"CursorReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<CursorNodeState> fresh(new CursorNodeState());
             Ref<CursorReq> c(new CursorReq(s.id(1).get(), full ? s.id(9).get() : nullptr,
                                            full ? s.state(2).get() : fresh.get(),
                                            full ? s.spaceFilter().get() : nullptr, full ? s.id(2).get() : nullptr,
                                            full ? 50 : 0));
             if (full) s.fillBase(*c);
             return O(c);
         },
         3},
        {"CursorAllReq", REQUEST,
         [](const Fixture& s, bool full) {
             Ref<CursorNodeStateMap> states(new CursorNodeStateMap());
             if (full) {
                 states->put(Fixture::member(2).toString(), s.state(2).get());
                 states->put(Fixture::member(3).toString(), s.state(3).get());
             }
             Ref<CursorAllReq> c(new CursorAllReq(s.id(1).get(), states.get(), s.spaceFilter().get(),
                                                  full ? s.id(2).get() : nullptr, full ? 50 : 0));
             if (full) {
                 s.fillBase(*c);
                 c->setEntryScope(1);
             }
             return O(c);
         },
         3},
        {"CursorAck", ACKNOWLEDGEMENT,
         [](const Fixture& s, bool full) {
             Ref<CursorReq> r(new CursorReq(s.id(1).get(), nullptr, s.state(2).get(), nullptr, nullptr, 5));
             if (full) s.fillBase(*r);
             Ref<UniqueTupleList> page(new UniqueTupleList());
             if (full) page->add(s.unique(40).get());
             return O(new CursorAck(r.get(), page.get(), full ? 7 : 4294967295u, full ? 8 : -1));
         },
         2},
        {"PutUpdate", UPDATE,
         [](const Fixture& s, bool full) {
             Ref<PutUpdate> u(new PutUpdate());
             u->setNewEntry(s.entry(8).get());
             if (full) {
                 u->setOldEntry(s.entry(9).get());
                 u->setSpaceName("s");
             }
             return O(u);
         },
         3},
        {"TakeUpdate", UPDATE,
         [](const Fixture& s, bool full) {
             Ref<TakeUpdate> u(new TakeUpdate());
             u->setOldEntry(s.entry(8).get());
             if (full) {
                 u->setSpaceName("s");
                 u->setDoEvict(true);
                 u->setDoExpire(true);
                 u->setDoClear(true);
             }
             return O(u);
         },
         2},
        {"LockUpdate", UPDATE,
         [](const Fixture& s, bool full) {
             Ref<LockUpdate> u(new LockUpdate());
             u->setEntry(s.entry(8).get());
             if (full) u->setSpaceName("s");
             return O(u);
         },
         2},
        {"UnlockUpdate", UPDATE,
         [](const Fixture& s, bool full) {
             Ref<UnlockUpdate> u(new UnlockUpdate());
             u->setEntry(s.entry(8).get());
             if (full) u->setResourceId(s.id(4).get());
             return O(u);
         },
         3},
        {"RollbackUpdate", UPDATE,
         [](const Fixture& s, bool full) {
             Ref<RollbackUpdate> u(new RollbackUpdate());
             u->setFirstId(s.id(4).get());
             u->setEntryId(s.id(5).get());
             u->setThirdId(s.id(6).get());
             if (full) u->setSpaceName("s");
             return O(u);
         },
         4},
    };
}

// The bytes of an object.
inline std::string encode(const Core::Object& o) { return TestWire::encode(o); }

// A block split at its items: the header, each item whole (a nested block
// as one item), the end tag.
struct Block {
    std::string header;
    std::vector<std::string> items;

    std::string join(size_t count, const std::string& extra = std::string()) const {
        std::string out = header;
        for (size_t i = 0; i < count && i < items.size(); ++i) out += items[i];
        return out + extra + std::string(1, '\x11');
    }
    std::string whole() const { return join(items.size()); }
};

inline Block split(const std::string& bytes) {
    Block b;
    Core::Decoder d(bytes.data(), static_cast<uint32_t>(bytes.size()));
    const char* name = nullptr;
    EXPECT_EQ(0, d.readObjectHeader(name));
    size_t at = d.getPosition();
    b.header = bytes.substr(0, at);
    while (at < bytes.size() && bytes[at] != '\x11') {
        // Each item is measured by a decoder of its own over the rest.
        Core::Decoder item(bytes.data() + at, static_cast<uint32_t>(bytes.size() - at));
        if (bytes[at] == '\x10') {
            const char* n = nullptr;
            EXPECT_EQ(0, item.readObjectHeader(n));
            EXPECT_EQ(0, item.decodeSequenceEnd());
        } else {
            EXPECT_EQ(0, item.skip());
        }
        if (item.getPosition() == 0) break;
        b.items.push_back(bytes.substr(at, item.getPosition()));
        at += item.getPosition();
    }
    return b;
}

// A block's own items followed by ones its reader does not know: a scalar
// and a nested block that holds a block of its own.
inline std::string unknownItems() {
    return TestWire::bytes("04 00000007") +
           TestWire::bytes("10 00000008") + std::string("Unknown", 8) + TestWire::bytes("01 01") +
           TestWire::bytes("10 00000006") + std::string("Inner", 6) + TestWire::bytes("05 0000000000000001 11") +
           TestWire::bytes("11");
}

// The object of the registered class name read from bytes; null when the
// read fails or leaves bytes over.
inline Ref<Core::Object> decodeAs(const char* name, const std::string& bytes) {
    Ref<Core::Object> o = Core::Factory::create(name);
    if (!o) return o;
    Core::Decoder d(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (o->deserialize(d) != 0 || d.remaining() != 0) return Ref<Core::Object>();
    return o;
}

template <class T>
Ref<T> decodeTo(const char* name, const std::string& bytes) {
    return Core::ref_cast<T>(decodeAs(name, bytes));
}

}  // namespace TestMessages
