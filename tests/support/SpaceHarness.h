#pragma once

// Members of metaspace "ms" in one process, each with its own TCP transport
// on 127.0.0.1 (kernel-chosen ports), membership front and one space "s"
// with the space's components wired through a SpaceHost and served by the
// space's actor, which takes what arrives for the space (frames under the
// space's module name, group events, local requests) on one thread. Used by
// tests and benchmarks alike, so it reports failures as text, never through
// a test framework. Every wait is bounded.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/ConfigKeys.h"
#include "common/gmp/DiscoveryManager.h"
#include "common/gmp/Gmp.h"
#include "common/gmp/MemberManager.h"
#include "common/gmp/metaspace/LocalMember.h"
#include "common/metaspace/MetaspaceRequest.h"
#include "common/space/main/EntryManager.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/LocalNode.h"
#include "common/space/main/MemberDescriptor.h"
#include "common/space/main/NodeManager.h"
#include "common/space/main/PeerChangeProcessor.h"
#include "common/space/main/RequestManager.h"
#include "common/space/main/RequestProcessor.h"
#include "common/space/main/ResponseProcessor.h"
#include "common/space/main/SpaceActor.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceDef.h"
#include "common/space/main/SpaceHost.h"
#include "common/space/main/SpaceStateManager.h"
#include "common/space/main/StoredEntry.h"
#include "common/space/main/View.h"
#include "common/space/main/message/PeerChangeReq.h"
#include "common/space/main/message/PutReq.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/request/SpaceRequest.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/StringList.h"
#include "core/collection/TreeMap.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/model/Actor.h"
#include "core/model/PriorityQueue.h"
#include "core/services/transport/base/Dispatcher.h"
#include "core/services/transport/tcp/TcpTransport.h"

namespace SpaceTest {

using Core::Ref;
typedef Core::Ref<Core::Exception> Err;

// Work the harness hands to a space's actor thread.
class ActorTask : public Core::Object {
public:
    explicit ActorTask(std::function<void()> fn) : m_fn(std::move(fn)) {}
    void run() { m_fn(); }

private:
    std::function<void()> m_fn;
};

// The space's actor, which also runs the harness's tasks and tells waiters
// each time it has handled something.
class HarnessActor : public SpaceActor {
public:
    void processObject(Core::Object* object) override {
        if (auto* task = dynamic_cast<ActorTask*>(object))
            task->run();
        else
            SpaceActor::processObject(object);
        {
            std::lock_guard<std::mutex> g(m_mutex);
            ++m_handled;
        }
        m_cond.notify_all();
    }

    // Waits until the actor has handled another object after seen, at most
    // until the given time; the count now.
    uint64_t waitProgress(uint64_t seen, std::chrono::steady_clock::time_point until) {
        std::unique_lock<std::mutex> g(m_mutex);
        m_cond.wait_until(g, until, [&] { return m_handled != seen; });
        return m_handled;
    }
    uint64_t handled() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_handled;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    uint64_t m_handled = 0;
};

struct SpaceOptions {
    int32_t replicationCount = 1;
    SpaceDef::ReplicationPolicy replication = SpaceDef::SYNC_REPLICATION;
    // How long a silent peer stays a member; short, so drops come soon.
    int64_t memberTimeoutMs = 2000;
    // Secondary indexes: name, hash (else tree), field.
    struct Index {
        std::string name;
        bool hash;
        std::string field;
    };
    std::vector<Index> indexes;
};

// One member: its transport, membership front and space.
struct HarnessMember {
    std::string name;
    std::string address;  // host:port it listens on
    Ref<Core::Map> config{new Core::TreeMap()};
    Ref<Core::TcpTransport> transport;
    Ref<Core::Dispatcher> dispatcher{new Core::Dispatcher()};
    Ref<Gmp> gmp;
    Ref<MemberDescriptor> local;

    Ref<FullSpaceDef> fullDef;
    Ref<SpaceComponents> components{new SpaceComponents()};
    Ref<NodeManager> nodes{new NodeManager()};
    Ref<PeerChangeProcessor> peers{new PeerChangeProcessor()};
    // Keeps no record: the harness has no "$space_state".
    Ref<SpaceStateManager> state{new SpaceStateManager()};
    Ref<RequestManager> requests{new RequestManager()};
    Ref<RequestProcessor> requestProcessor{new RequestProcessor()};
    Ref<ResponseProcessor> responseProcessor{new ResponseProcessor()};
    Ref<EntryManager> store{new EntryManager()};
    Ref<SpaceHost> host;
    Ref<HarnessActor> actor;
    bool transportStopped = false;
    bool stopped = false;

    // Runs fn on the space's actor thread and waits for it; false when the
    // actor did not run it within timeoutMs.
    bool onActor(const std::function<void()>& fn, int timeoutMs = 10000) {
        struct Done {
            std::mutex m;
            std::condition_variable c;
            bool done = false;
        };
        auto done = std::make_shared<Done>();
        Ref<ActorTask> task(new ActorTask([fn, done] {
            fn();
            std::lock_guard<std::mutex> g(done->m);
            done->done = true;
            done->c.notify_all();
        }));
        if (actor->handleObject(task.get(), 0)) return false;
        std::unique_lock<std::mutex> g(done->m);
        if (done->c.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return done->done; })) return true;
        // Not run in time: it must not run later, on what the caller has left.
        actor->cancelObject(task.get());
        return false;
    }

    // Reads a value on the actor thread.
    template <class T>
    T read(const std::function<T()>& fn, T otherwise = T()) {
        T out = otherwise;
        onActor([&] { out = fn(); });
        return out;
    }
};

class SpaceHarness {
public:
    static constexpr const char* METASPACE = "ms";
    static constexpr const char* SPACE = "s";
    static constexpr const char* MODULE = "ms.s";
    static constexpr int WAIT_MS = 60000;

    SpaceHarness() = default;
    SpaceHarness(const SpaceHarness&) = delete;
    SpaceHarness& operator=(const SpaceHarness&) = delete;
    ~SpaceHarness() { stop(); }

    // Starts count members "a", "b", ... in the metaspace, each joining the
    // space as a seeder, and waits until every member sees all of them as
    // seeders of a synched view. Empty on success, else what failed.
    std::string start(int count, const SpaceOptions& options = SpaceOptions()) {
        m_options = options;
        // The first member is the manager the others find; they then join
        // side by side, as each join waits on the discovery timers.
        for (int i = 0; i < count; ++i) {
            std::string failure = startMember(std::string(1, static_cast<char>('a' + i)));
            if (!failure.empty()) return failure;
            if (i == 0 && !(failure = joinMetaspace(*m_members[0])).empty()) return failure;
        }
        std::vector<std::string> failures(m_members.size());
        std::vector<std::thread> joins;
        for (size_t i = 1; i < m_members.size(); ++i)
            joins.emplace_back([this, i, &failures] { failures[i] = joinMetaspace(*m_members[i]); });
        for (std::thread& t : joins) t.join();
        for (const std::string& failure : failures)
            if (!failure.empty()) return failure;
        for (auto& m : m_members) {
            std::string failure = joinSpace(*m);
            if (!failure.empty()) return failure;
        }
        if (!waitSeeders(allNames(), WAIT_MS)) return "the members never agreed on the seeders: " + views();
        return std::string();
    }

    int size() const { return static_cast<int>(m_members.size()); }
    HarnessMember& member(int i) { return *m_members[i]; }
    FullSpaceDef* spaceDef() const { return m_members.empty() ? nullptr : m_members[0]->fullDef.get(); }

    // The tuple of the space: key "k" and value "v", both long.
    Ref<Core::Tuple> tuple(int64_t key, int64_t value) const {
        Ref<Core::HashMap> values(new Core::HashMap());
        values->insert(Core::Value("k"), Core::Value(key));
        values->insert(Core::Value("v"), Core::Value(value));
        Ref<Core::Tuple> t(new Core::Tuple(spaceDef()->getTupleDef()));
        (void)t->fromMap(values.get(), false);
        return t;
    }

    // A put issued on member i as a local application's request, posted to
    // its actor; the caller waits on the request.
    Ref<SpaceRequest> issuePut(int i, int64_t key, int64_t value) {
        HarnessMember& m = member(i);
        Ref<Core::ResourceId> id;
        if (m.host->createRequestId(id)) return Ref<SpaceRequest>();
        Ref<PutReq> req(new PutReq(id.get(), tuple(key, value).get(), nullptr, nullptr, -1, -1,
                                   Core::StringValue(), nullptr));
        Ref<SpaceRequest> request(new SpaceRequest(req.get(), m.host->getSpaceLock(), -1, -1));
        request->setLocalClient(true);
        if (m.actor->handleObject(request.get(), 2)) return Ref<SpaceRequest>();
        return request;
    }

    // The outcome of a request: empty when acknowledged, the error's code
    // when refused, "timeout" when no answer came in timeoutMs.
    static std::string outcome(SpaceRequest* request, int timeoutMs = 10000) {
        if (!request) return "not_issued";
        if (request->block(timeoutMs)) return "timeout";
        auto* nack = dynamic_cast<SpaceNack*>(request->getResponse());
        if (!nack) return std::string();
        return nack->getException() ? nack->getException()->getRootCause().str() : "nack";
    }

    std::string put(int i, int64_t key, int64_t value, int timeoutMs = 10000) {
        Ref<SpaceRequest> r = issuePut(i, key, value);
        return outcome(r.get(), timeoutMs);
    }

    // Member i's copy of key: its value and copy number; false when it has none.
    bool stored(int i, int64_t key, int64_t& value, uint32_t& copy) {
        HarnessMember& m = member(i);
        bool found = false;
        Ref<Core::Tuple> probe = tuple(key, 0);
        m.onActor([&] {
            StoredEntry* e = m.store->getStoredEntry(probe.get());
            if (!e || !e->getValueTuple()) return;
            found = true;
            value = e->getValueTuple()->getValueByName("v").getInt64();
            copy = e->getInstanceNum();
        });
        return found;
    }

    // What member i knows of key: its route there (member names, owner
    // first) and its copy (number, view, write state), for failure messages.
    std::string describeKey(int i, int64_t key) {
        HarnessMember& m = member(i);
        std::string out = m.name + ":";
        Ref<Core::Tuple> probe = tuple(key, 0);
        m.onActor([&] {
            StoredEntry* e = m.store->getStoredEntry(probe.get());
            const uint64_t digest = e ? e->getDigest() : probe->getDigest();
            out += " route=";
            for (const RequestHost::Candidate& c : m.host->getSeeders(digest)) {
                Node* node = m.host->findNode(c.member);
                out += node ? node->getMemberDescriptor()->getMemberName().str() : std::string("?");
            }
            if (!e) {
                out += " no copy";
                return;
            }
            out += " copy=" + std::to_string(e->getInstanceNum()) + " view=" + std::to_string(e->getViewNum()) +
                   " write_state=" + std::to_string(e->getWriteState());
        });
        return out;
    }

    // Closes member i's transport: its peers lose every connection to it.
    void closeTransport(int i) {
        HarnessMember& m = member(i);
        if (m.transportStopped) return;
        m.transportStopped = true;
        m.transport->stop();
    }

    // Waits until each member not in skip sees exactly the seeders named
    // (member names in alphabetical order, joined by ",") in a synched,
    // accepted view.
    bool waitSeeders(const std::string& names, int timeoutMs, const std::vector<int>& skip = {}) {
        return waitAll(
            [&](HarnessMember& m) {
                return m.nodes->m_isSynched && m.nodes->m_isAccepted && seederNames(m) == names;
            },
            timeoutMs, skip);
    }

    // Member m's seeders, alphabetically; on its actor thread.
    static std::string seederNames(HarnessMember& m) {
        std::vector<std::string> names;
        const NodeManager::NodeMap& seeders = m.nodes->getSeederNodes();
        for (auto it = seeders.begin(); it != seeders.end(); ++it)
            names.push_back(it.value()->getMemberDescriptor()->getMemberName().str());
        std::sort(names.begin(), names.end());
        std::string out;
        for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
        return out;
    }

    // Waits until pred holds on every member not in skip, each evaluated on
    // its actor thread; re-evaluated whenever an actor handles something.
    bool waitAll(const std::function<bool(HarnessMember&)>& pred, int timeoutMs, const std::vector<int>& skip = {}) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (int i = 0; i < size(); ++i) {
            if (skipped(i, skip)) continue;
            HarnessMember& m = member(i);
            for (;;) {
                const uint64_t seen = m.actor->handled();
                bool ok = false;
                if (!m.onActor([&] { ok = pred(m); })) return false;
                if (ok) break;
                // The probe itself counts as handled; wait for anything after it.
                if (std::chrono::steady_clock::now() >= until) return false;
                m.actor->waitProgress(seen + 1, until);
            }
        }
        return true;
    }

    // Every member's view, for failure messages.
    std::string views() {
        std::string out;
        for (auto& m : m_members) {
            std::string line = m->read<std::string>([&] {
                return seederNames(*m) + " view=" + std::to_string(m->nodes->m_currentViewNum) +
                       " accepted=" + std::to_string(m->nodes->getView()->m_acceptedViewNum) +
                       (m->nodes->m_isSynched ? " synched" : " synching");
            });
            out += "[" + m->name + ": " + line + "] ";
        }
        return out;
    }

    // The names of every member but those in skip, alphabetically.
    std::string allNames(const std::vector<int>& skip = {}) const {
        std::string out;
        for (int i = 0; i < size(); ++i)
            if (!skipped(i, skip)) out += (out.empty() ? "" : ",") + m_members[i]->name;
        return out;
    }

    void stop() {
        for (auto& m : m_members) stopMember(*m);
    }

private:
    static bool skipped(int i, const std::vector<int>& skip) {
        for (int s : skip)
            if (s == i) return true;
        return false;
    }

    Ref<FullSpaceDef> makeSpaceDef() const {
        Ref<SpaceDef> space(new SpaceDef());
        space->setSpaceName(SPACE);
        space->setReplicationCount(m_options.replicationCount);
        space->setReplicationPolicy(m_options.replication);
        space->setDistributionPolicy(SpaceDef::DISTRIBUTED);
        space->setMinSeeders(1);
        Ref<Core::TupleDef> t(new Core::TupleDef());
        t->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("k", Core::FieldDef::FIELD_LONG)).get());
        t->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("v", Core::FieldDef::FIELD_LONG, true)).get());
        Ref<Core::IndexDef> key(new Core::IndexDef());
        key->setName("$key");
        key->setIndexType(Core::IndexDef::HASH_INDEX);
        key->addFieldName("k");
        Ref<Core::StringList> distribution(new Core::StringList());
        Ref<Core::IndexDefList> indexes(new Core::IndexDefList());
        for (const SpaceOptions::Index& wanted : m_options.indexes) {
            Ref<Core::IndexDef> index(new Core::IndexDef());
            index->setName(wanted.name.c_str());
            index->setIndexType(wanted.hash ? Core::IndexDef::HASH_INDEX : Core::IndexDef::TREE_INDEX);
            index->addFieldName(wanted.field.c_str());
            indexes->addIndexDef(index.get());
        }
        Ref<FullSpaceDef> def(new FullSpaceDef());
        if (def->initialize(space.get(), t.get(), key.get(), distribution.get(), indexes.get()))
            return Ref<FullSpaceDef>();
        return def;
    }

    static std::string textOf(Core::Map* config, const char* key) {
        const Core::Value* v = config->getValue(Core::Value(key));
        return v && v->getString() ? std::string(v->getString()->c_str()) : std::string();
    }

    std::string startMember(const std::string& name) {
        m_members.emplace_back(new HarnessMember());
        HarnessMember& m = *m_members.back();
        m.name = name;
        Core::Map* config = m.config.get();
        config->insert(Core::Value(ConfigKeys::TRANSPORT_LISTEN_URL), Core::Value("tcp://127.0.0.1:0"));
        config->insert(Core::Value(ConfigKeys::GMP_TRANSPORT), Core::Value("tcp"));
        config->insert(Core::Value(ConfigKeys::NODE_NAME), Core::Value(name.c_str()));
        config->insert(Core::Value(ConfigKeys::MEMBER_TIMEOUT), Core::Value(m_options.memberTimeoutMs));
        const bool first = m_members.size() == 1;
        if (!first)
            config->insert(Core::Value(ConfigKeys::GMP_TRANSPORT_URL),
                           Core::Value(("tcp://" + m_members[0]->address).c_str()));
        m.transport = new Core::TcpTransport();
        m.transport->initialize(config);
        if (Err err = m.transport->start()) return name + ": transport: " + err->toString();
        m.gmp = new Gmp(METASPACE);
        if (Err err = m.gmp->initialize(nullptr, METASPACE, nullptr, m.transport.get(), m.dispatcher.get(), config))
            return name + ": membership: " + err->toString();
        m.address = textOf(config, ConfigKeys::TRANSPORT_LISTEN_URL);
        if (m.address.compare(0, 6, "tcp://") == 0) m.address = m.address.substr(6);
        if (first) {
            // Only now is the port known: the first member is its own discovery node.
            config->insert(Core::Value(ConfigKeys::GMP_TRANSPORT_URL), Core::Value(("tcp://" + m.address).c_str()));
            const size_t colon = m.address.rfind(':');
            m.gmp->getDiscoveryManager()->addDiscoveryAddress(
                0x7F000001u, static_cast<uint16_t>(std::stoi(m.address.substr(colon + 1))));
        }
        return std::string();
    }

    std::string joinMetaspace(HarnessMember& m) {
        const std::string& name = m.name;
        Ref<Core::Map> join(new Core::TreeMap());
        join->insert(Core::Value("name"), Core::Value("metaspace.join"));
        Ref<MetaspaceRequest> request(new MetaspaceRequest(join.get()));
        if (Err err = m.gmp->joinMetaspace(request.get())) return name + ": join: " + err->toString();
        if (Err err = request->take(WAIT_MS)) return name + ": join did not end: " + err->toString();
        if (auto* failed = dynamic_cast<Core::Exception*>(request->getResponse().get()))
            return name + ": join failed: " + failed->toString();
        LocalMember* local = m.gmp->getMemberManager()->getLocalMember();
        if (!local || !local->getDescriptor()) return name + ": no local member after the join";
        m.local = Core::ref_cast<MemberDescriptor>(local->getDescriptor()->clone());
        if (!m.local) return name + ": the local member's descriptor did not copy";
        return buildSpace(m);
    }

    // The space's components, wired as the space wires them.
    std::string buildSpace(HarnessMember& m) {
        m.fullDef = makeSpaceDef();
        if (!m.fullDef) return m.name + ": bad space definition";
        SpaceComponents* c = m.components.get();
        c->m_moduleName = MODULE;
        c->m_spaceName = SPACE;
        c->m_spaceDef = Ref<SpaceDef>::share(m.fullDef->getSpaceDef());
        c->m_hasSpaceState = false;
        c->m_peerChangeProcessor = m.peers;
        c->m_requestManager = m.requests;
        c->m_entryManager = m.store.get();
        c->m_stateManager = m.state.get();
        c->m_nodeManager = m.nodes.get();
        c->m_requestProcessor = m.requestProcessor.get();
        c->m_responseProcessor = m.responseProcessor.get();
        c->m_gmp = m.gmp.get();
        m.actor = new HarnessActor();
        c->m_actor = m.actor.get();
        m.host = new SpaceHost(c);
        m.host->setLocalMember(m.local.get());
        m.host->setFullSpaceDef(m.fullDef.get());
        c->m_responseHost = m.host;
        c->m_actorHost = m.host.get();

        m.state->initialize(c);
        m.requestProcessor->initialize(c);
        m.responseProcessor->initialize(c);
        m.peers->initialize(c, m.host.get());
        m.peers->setSyncHost(m.host.get());
        m.requests->initialize(m.host.get());
        if (Err err = m.store->initialize(m.host.get())) return m.name + ": entry store: " + err->toString();
        m.nodes->initialize(c);
        m.nodes->setViewChangeStore(m.host.get());
        if (Err err = m.actor->initialize(c, m.dispatcher.get())) return m.name + ": actor: " + err->toString();
        if (Err err = m.actor->start()) return m.name + ": actor: " + err->toString();
        return std::string();
    }

    // Joins the space, then asks to seed it, each as a local role-change
    // request answered once the membership layer has completed it.
    std::string joinSpace(HarnessMember& m) {
        for (int32_t kind : {static_cast<int32_t>(PeerChangeReq::JOIN), static_cast<int32_t>(PeerChangeReq::TO_SEEDER)}) {
            Ref<SpaceRequest> request;
            Err failed;
            m.onActor([&] {
                Ref<Core::ResourceId> id;
                if ((failed = m.host->createRequestId(id))) return;
                Ref<PeerChangeReq> req(new PeerChangeReq(id.get(), kind, false));
                request = new SpaceRequest(req.get(), m.host->getSpaceLock(), -1, -1);
                m.requests->addRequest(id.get(), request.get());
                failed = m.peers->processPeerChangeReq(req.get());
            });
            if (failed) return m.name + ": role change: " + failed->toString();
            const std::string out = outcome(request.get(), WAIT_MS);
            if (!out.empty()) return m.name + ": role change " + std::to_string(kind) + ": " + out + " " + views();
        }
        return std::string();
    }

    void stopMember(HarnessMember& m) {
        if (m.stopped) return;
        m.stopped = true;
        if (m.gmp) m.gmp->stop();
        if (m.actor) m.actor->stop();
        if (m.transport && !m.transportStopped) m.transport->stop();
        m.transportStopped = true;
        // The components hold the host and the host points back at them.
        m.components->m_actorHost = nullptr;
        m.components->m_responseHost.reset();
    }

    SpaceOptions m_options;
    std::vector<std::unique_ptr<HarnessMember>> m_members;
};

}  // namespace SpaceTest
