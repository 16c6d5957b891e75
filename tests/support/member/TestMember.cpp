// A member of metaspace "ms" in a process of its own, for multi-process
// tests. It listens on 127.0.0.1 on a kernel-chosen port, finds the manager
// over a TCP discovery list and reports what happens as lines on standard
// output:
//   listen 127.0.0.1:PORT          once bound
//   joined manager=NAME            the join completed
//   join_failed TEXT               the join failed
//   event KIND NAME                a membership listener event
//   members A,B,C manager=NAME     the member list after each event
//   current members ...            the last member list, on "members"
//   left / leave_failed TEXT       the leave completed or failed
//   bye                            on "quit", before leaving the process
//   space S vN VIEW SEEDER A:PEER,...  after each event of space S, its
//                                  members sorted by name
// Commands, one a line on standard input: "join", "leave", "members",
// "quit"; "space_join S" joins space S as a leech and "seed S" asks to
// become one of its seeders. Like a space layer, the member answers every
// view it is asked to accept or synchronise at once. End of input acts as "quit", so the member never outlives a test
// that died.
//
// With --space-object the member joins metaspace "ms" through a metaspace
// object and seeds space "s" (replication count 1, or N with
// --replication N; synchronous; a system-space kind of space) through a
// space object (--min-seeders N: at least N seeders before
// it takes requests, default 1); it prints
// "listen 127.0.0.1:PORT" and "seeded" (or "seed_failed TEXT"), then
// answers one line per command, "<command> <key> ok [value]" or
// "<command> <key> error CODE [stored=V]":
//   put K V | get K | take K | lock K WAIT_MS | unlock K
//   update K EXPR (field "v" set to the expression) | cap K OLD NEW
//   (compare-and-put; OLD "none": only when absent) | cat K V
//   (compare-and-take) | seeders N (waits until the space has N seeders,
//   at most 60 s: "seeders N" or "seeders_short M") | view N (waits, at
//   most 60 s, for a synched view of N seeders: "view vACCEPTED/CURRENT
//   manager=A seeder_manager=B seeders=A,B,.. copies=HEX", HEX a digest of
//   every seeder's copy number of digests 0..9999; else "view_short M")
//   | drops (the last drop judgement: "drops vN seeders=A,.. hosts=H,..
//   all_hosts=B all_seeders=B all_copies=B loss=possible|none", the view
//   number the drop was judged at, or "drops none")
// and, naming members by the "id TEXT" line each prints after "seeded",
// one reply "<command> 0 ok ..." or "<command> 0 error CODE" to:
//   listen_seeded (attaches a listener of the copies this member owns)
//   | refuse_queries (this member's share of every later query fails with
//   "capacity_exceeded") | hold_queries (its share of the next query is
//   held, for at most a minute, after printing "query_held")
//   | heard (the keys of the puts it heard, sorted: "1,4,7")
//   | query FILTER ("ID=k,k;ID=k": each member's owned rows)
//   | update_all STATEMENT | clear_all FILTER ("ID=N;ID=N")
//   | invoke_members HOLDER ID;ID;.. ("ID:ok:NAME;ID:error:CODE" in list
//   order; the member named HOLDER prints "invoked" and holds the call)
//   | sys_members N (waits, at most 90 s, until this member's own
//   "$members" records are N: "sys_members A,B,C" by name, else
//   "sys_members_short A,B") | sys_spaces ("sys_spaces N members_object=K":
//   N spaces registered once the nineteen system spaces are all held, K
//   numbers the "$members" object, 0 for the first seen; "stats=S": the
//   records in "$space_stats") | sys_rebuilt
//   (waits, at most 90 s, for a later "$members" object: "sys_rebuilt N
//   members_object=K") | quit
//
// Arguments: --name NAME, --discovery LIST (host:port;... or "self": this
// member's own address, so that it becomes manager), --no-join (wait for a
// "join" command), --log LEVEL (0-6, standard error, default 2 or
// XQ_TEST_MEMBER_LOG), and any
// further key=value goes into the configuration.

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "common/ConfigKeys.h"
#include "common/gmp/DiscoveryManager.h"
#include "common/gmp/Gmp.h"
#include "common/gmp/MemberEvent.h"
#include "common/gmp/MemberManager.h"
#include "common/gmp/SpaceGroup.h"
#include "common/gmp/SpaceGroupEvent.h"
#include "common/gmp/SpaceProcessor.h"
#include "common/gmp/metaspace/Group.h"
#include "common/metaspace/MetaspaceRequest.h"
#include "common/space/main/MemberDescriptor.h"
#include "common/space/main/SpaceMember.h"
#include "core/collection/TreeMap.h"
#include "core/services/transport/base/Dispatcher.h"
#include "core/services/transport/tcp/TcpTransport.h"
#include "core/system/Log.h"
#include "core/system/Logger.h"
#include "core/system/System.h"
#include "common/space/main/SpaceHost.h"
#include "common/space/main/NodeManager.h"
#include "common/space/main/Node.h"
#include "common/space/main/View.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/message/GetReq.h"
#include "common/space/main/operation/PutOptions.h"
#include "common/space/main/operation/TakeOptions.h"
#include "common/space/main/request/AsyncResponse.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/ResourceIdFactory.h"
#include "common/space/main/message/QueryAck.h"
#include "common/space/main/operation/UniqueTupleList.h"
#include "common/space/system/MemberSpace.h"
#include "common/space/system/SpaceStatsSpace.h"
#include "common/gmp/Route.h"
#include "common/clients/c/CRemoteService.h"
#include "common/space/listener/Listener.h"
#include "common/space/listener/ListenerDef.h"
#include "common/space/main/Entry.h"
#include "common/space/main/InvocationResult.h"
#include "common/space/main/message/PutEvent.h"
#include "common/space/main/message/QueryAck.h"
#include "common/space/main/message/QueryAckList.h"
#include "common/space/main/operation/UniqueTuple.h"
#include "common/space/main/operation/UniqueTupleList.h"
#include "core/collection/MemberIdList.h"
#include "core/collection/ResultList.h"
#include "common/space/main/RequestProcessor.h"
#include "common/space/main/SpaceErrors.h"
#include "tests/support/SpaceMember.h"

#include <condition_variable>
#include <sstream>
#include <thread>

using namespace Core;

namespace {

std::mutex g_out;

void say(const std::string& line) {
    std::lock_guard<std::mutex> guard(g_out);
    std::cout << line << std::endl;
}

class StderrLogger : public Logger {
public:
    explicit StderrLogger(int level) : m_level(level) {}
    bool isLogEnabled(const StringValue&, LogDefs::Level level) const override { return level <= m_level; }
    void log(const StringValue& module, LogDefs::Level level, LogDefs::Format, const char*, int,
             const char* function, const std::string& text) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - m_start)
                            .count();
        std::cerr << ms << " " << level << " " << module.str() << " " << (function ? function : "") << " " << text
                  << std::endl;
    }

private:
    int m_level;
    std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

// Runs on the membership actor's thread: the group may be read there.
class Reporter : public ObjectHandler {
public:
    explicit Reporter(Gmp* gmp) : m_gmp(gmp) {}
    Ref<Exception> handleObject(Object* object, int32_t) override {
        MemberEvent* e = dynamic_cast<MemberEvent*>(object);
        if (!e) return nullptr;
        say(std::string("event ") + MemberEvent::getEventAsString(e->getEvent()) + " " +
            e->getMemberDescriptor()->getMemberName().str());
        // A removed member is told of before it leaves the list.
        std::string line = membersLine(e->getEvent() == MemberEvent::remove_member_event
                                           ? e->getMemberDescriptor()
                                           : nullptr);
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_last = line;
        }
        say(line);
        return nullptr;
    }
    void cancelObject(Object*) override {}
    int32_t getDefaultPriority() const override { return 0; }
    std::string last() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_last.empty() ? std::string("members  manager=") : m_last;
    }

    // After a leave the group is empty and tells no listener.
    void forget() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_last.clear();
    }

    std::string membersLine(MemberDescriptor* removed) const {
        Group* group = m_gmp->getGroup();
        std::string names;
        TreeSet* members = group->getMembers();
        for (CollectionIter it = members->begin(); !it.isEnd(); ++it) {
            MemberDescriptor* md = dynamic_cast<MemberDescriptor*>(it->getObject());
            if (!md || (removed && md->getMemberId() == removed->getMemberId())) continue;
            if (!names.empty()) names += ",";
            names += md->getMemberName().str();
        }
        Member* manager = group->getManager();
        return "members " + names + " manager=" +
               (manager && manager->getDescriptor() ? manager->getDescriptor()->getMemberName().str()
                                                    : std::string());
    }

private:
    Gmp* m_gmp;
    std::mutex m_mutex;
    std::string m_last;
};

// The space layer of every space this member joins: reports each change
// and answers the view changes. Runs on the membership actor's thread.
class SpaceReporter : public ObjectHandler {
public:
    explicit SpaceReporter(Gmp* gmp) : m_gmp(gmp) {}
    Ref<Exception> handleObject(Object* object, int32_t) override {
        SpaceGroupEvent* e = dynamic_cast<SpaceGroupEvent*>(object);
        if (!e) return nullptr;
        SpaceGroup* group = m_gmp->getSpaceProcessor()->getSpaceGroup(e->getSpaceName());
        std::vector<std::string> names;
        if (group) {
            SpaceMemberMap* members = group->getMembers();
            for (auto it = members->begin(); it != members->end(); ++it) {
                SpaceMemberDescriptor* d = it.value()->getSpaceMemberDescriptor();
                names.push_back(d->getMemberDescriptor()->getMemberName().str() + ":" +
                                SpaceMemberDescriptor::getPeerStateAsString(d->getPeerState()));
            }
        }
        std::sort(names.begin(), names.end());
        std::string list;
        for (const std::string& n : names) list += (list.empty() ? "" : ",") + n;
        say("space " + e->getSpaceName().str() + " v" + std::to_string(e->getViewNum()) + " " +
            SpaceGroup::getViewStateAsStr(e->getViewState()) + " " +
            SpaceGroup::getSeederStateAsStr(e->getSeederState()) + " " + list);
        if (e->getViewState() == SpaceGroup::view_accepting)
            m_gmp->acceptedView(e->getSpaceName(), e->getViewNum());
        else if (e->getViewState() == SpaceGroup::view_synching)
            m_gmp->syncedView(e->getSpaceName(), e->getViewNum());
        return nullptr;
    }
    void cancelObject(Object*) override {}
    int32_t getDefaultPriority() const override { return 0; }

private:
    Gmp* m_gmp;
};

Ref<Map> named(const char* name) {
    Ref<Map> map(new TreeMap());
    map->insert(Value("name"), Value(name));
    return map;
}

std::string textOf(Map* config, const char* key) {
    const Value* v = config->getValue(Value(key));
    return v && v->getString() ? std::string(v->getString()->c_str()) : std::string();
}

// Sends a request to the membership actor and waits for it; the error text,
// or empty on success.
std::string run(Gmp* gmp, const char* name) {
    Ref<MetaspaceRequest> request(new MetaspaceRequest(named(name).get()));
    Ref<Exception> err = std::string(name) == "metaspace.join" ? gmp->joinMetaspace(request.get())
                                                               : gmp->leaveMetaspace(request.get());
    if (!err) err = request->block();
    if (err) return err->getLastMsg().str().empty() ? std::string("error") : err->getLastMsg().str();
    Exception* result = dynamic_cast<Exception*>(request->getResponse().get());
    if (!result) return std::string();
    std::string text = result->getLastCause().str() + " " + result->getLastMsg().str();
    return text.empty() ? std::string("error") : text;
}


// ---------------------------------------------------------------- space object mode

// Reads the space's seeder count on its actor's thread: the answer of a
// local read reaches this handler there.
class SeederProbe : public ObjectHandler {
public:
    explicit SeederProbe(Space* space) : m_space(space) {}
    Ref<Exception> handleObject(Object*, int32_t) override {
        SpaceHost* host = m_space->getSpaceHost();
        const std::string view = m_wantView && host && host->isViewSynched() ? viewLine(host, m_space->getComponents()) : std::string();
        const std::string drops = m_wantDrops ? dropLine(m_space->getComponents()) : std::string();
        std::lock_guard<std::mutex> g(m_mutex);
        m_count = host ? static_cast<int64_t>(host->getSeederCount()) : 0;
        m_view = view;
        m_drops = drops;
        m_done = true;
        m_cond.notify_all();
        return nullptr;
    }
    void cancelObject(Object*) override {}
    int32_t getDefaultPriority() const override { return 1; }
    // -1 when the actor did not answer in time. With view set, the view
    // line too, empty while the view is not synched.
    // With drops set, the drop line too.
    int64_t count(const SpaceTest::SpaceMember& member, std::string* view = nullptr, std::string* drops = nullptr) {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_done = false;
            m_wantView = view != nullptr;
            m_wantDrops = drops != nullptr;
            m_view.clear();
            m_drops.clear();
        }
        Ref<ResourceId> id;
        if (member.metaspace()->getResourceIdFactory()->createRequestId(id)) return -1;
        Ref<GetReq> read(new GetReq(id.get(), member.key(-1).get(), nullptr, StringValue(), nullptr, nullptr));
        Ref<Route> self(new Route());
        self->pushBack(member.metaspace()->getResourceIdFactory()->getLocalMemberId());
        self->setFixed(true);
        read->setRoute(self.get());
        if (m_space->getAsync(this, nullptr, read.get())) return -1;
        std::unique_lock<std::mutex> g(m_mutex);
        if (!m_cond.wait_for(g, std::chrono::seconds(10), [&] { return m_done; })) return -1;
        if (view) *view = m_view;
        if (drops) *drops = m_drops;
        return m_count;
    }

private:
    static std::string nameOf(Node* node) {
        return node && node->getMemberDescriptor() ? node->getMemberDescriptor()->getMemberName().str()
                                                   : std::string("-");
    }

    // The space's view as this member sees it: accepted and current view
    // numbers, manager, seeder manager, the seeders by name and one FNV-1a
    // digest over every seeder's copy number of digests 0..9999, so members
    // holding the same placement print the same line.
    static std::string viewLine(SpaceHost* host, SpaceComponents* components) {
        NodeManager* nodes = components ? components->m_nodeManager : nullptr;
        View* view = nodes ? nodes->getView() : nullptr;
        if (!view) return std::string();
        std::vector<std::pair<std::string, Node*>> seeders;
        const View::NodeMap& map = view->getSeederMap();
        for (auto it = map.begin(); it != map.end(); ++it) seeders.emplace_back(nameOf(it.value().get()), it.value().get());
        std::sort(seeders.begin(), seeders.end());
        uint64_t hash = 1469598103934665603ull;
        for (uint64_t digest = 0; digest < 10000; ++digest)
            for (auto& s : seeders) {
                hash ^= view->getInstanceNum(s.second, digest);
                hash *= 1099511628211ull;
            }
        std::string names;
        for (auto& s : seeders) names += (names.empty() ? "" : ",") + s.first;
        std::ostringstream out;
        out << "view v" << host->getAcceptedViewNum() << "/" << host->getCurrentViewNum()
            << " manager=" << nameOf(nodes->getManager()) << " seeder_manager=" << nameOf(nodes->getSeederManager())
            << " seeders=" << names << " copies=" << std::hex << hash;
        return out.str();
    }

    // The node manager's last drop judgement: "drops vN seeders=A,..
    // hosts=H,.. all_hosts=B all_seeders=B all_copies=B loss=possible|none",
    // or "drops none" before any drop.
    static std::string dropLine(SpaceComponents* components) {
        NodeManager* nodes = components ? components->m_nodeManager : nullptr;
        NodeManager::DropVerdict v;
        if (!nodes || !nodes->getLastDropVerdict(v)) return "drops none";
        auto list = [](const std::vector<std::string>& names) {
            std::string text;
            for (const std::string& n : names) text += (text.empty() ? "" : ",") + n;
            return text;
        };
        auto flag = [](bool b) { return b ? "true" : "false"; };
        std::ostringstream out;
        out << "drops v" << v.viewNum << " seeders=" << list(v.seeders) << " hosts=" << list(v.hosts)
            << " all_hosts=" << flag(v.allHostsDropped) << " all_seeders=" << flag(v.allSeedersDropped)
            << " all_copies=" << flag(v.allCopiesLost) << " loss=" << (v.possibleLoss ? "possible" : "none");
        return out.str();
    }

    bool m_wantView = false;
    bool m_wantDrops = false;
    std::string m_view;
    std::string m_drops;
    Space* m_space;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_done = false;
    int64_t m_count = 0;
};

std::string codeOf(const Ref<Exception>& err) { return err ? err->getRootCause().str() : std::string(); }

std::string valueText(Tuple* t) {
    return t ? std::to_string(t->getValueByName("v").getInt64()) : std::string("none");
}

// The names in this member's own "$members" records, sorted and
// comma-separated, and how many there are; the error code instead when the
// query fails.
std::string systemMembers(SpaceTest::SpaceMember& member, size_t& count) {
    count = 0;
    // Through the registry: its lock and reference keep a space that a
    // reset releases meanwhile.
    // A space registered but not started yet is not used from here.
    if (!member.metaspace()->getSpaceManager()->holdsSpaceDefs()) return "error not_created";
    Ref<Space> held = member.metaspace()->getSpaceManager()->getSpace("$members");
    MemberSpace* members = dynamic_cast<MemberSpace*>(held.get());
    if (!members) return "error none";
    Ref<QueryAck> answer;
    Ref<Exception> err = members->queryLocal(answer, nullptr, -1, -1, 0, StringValue("member_id != ''"), false);
    if (err) return "error " + codeOf(err);
    std::vector<std::string> names;
    UniqueTupleList* tuples = answer ? answer->getTuples() : nullptr;
    for (uint64_t i = 0; tuples && i < tuples->size(); ++i) {
        Tuple* t = tuples->get(i) ? tuples->get(i)->getTuple() : nullptr;
        Ref<String> name = t ? t->getStringByName("member_name") : Ref<String>();
        names.push_back(name ? name->c_str() : "?");
    }
    std::sort(names.begin(), names.end());
    count = names.size();
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ",") + n;
    return list;
}

// Every "$members" object this member has seen, in the order seen; kept so
// that no address is ever reused.
std::vector<Ref<Space>> g_memberObjects;

// "sys_spaces N members_object=K": N spaces registered once all nineteen
// system spaces are held, K the number of the current "$members" object.
std::string systemSpaces(SpaceTest::SpaceMember& member) {
    SpaceManager* manager = member.metaspace()->getSpaceManager();
    // Read through the registry only, once the system spaces are started:
    // the manager's own members change on the metaspace actor when the
    // member is reset.
    if (!manager->holdsSpaceDefs()) return "sys_spaces_error not_created";
    for (const StringValue& name : *manager->getSystemSpaceNames())
        if (!manager->getSpace(name)) return "sys_spaces_error missing " + name.str();
    Ref<Space> members = manager->getSpace("$members");
    Ref<Space> stats = manager->getSpace("$space_stats");
    auto* records = dynamic_cast<SpaceStatsSpace*>(stats.get());
    if (!members || !records) return "sys_spaces_error unregistered";
    size_t number = 0;
    while (number < g_memberObjects.size() && g_memberObjects[number].get() != members.get()) ++number;
    if (number == g_memberObjects.size()) g_memberObjects.push_back(members);
    return "sys_spaces " + std::to_string(manager->getSpaceCount()) + " members_object=" + std::to_string(number) +
           " stats=" + std::to_string(records->size());
}

// One command line; the reply line.
std::string spaceCommand(SpaceTest::SpaceMember& member, SeederProbe& probe, const std::string& line) {
    std::istringstream in(line);
    std::string op;
    int64_t k = 0;
    in >> op >> k;
    Space* space = member.space();
    const std::string head = op + " " + std::to_string(k) + " ";
    Ref<Exception> err;
    Ref<Tuple> out;
    if (op == "put") {
        int64_t v = 0;
        in >> v;
        PutOptions o;
        err = space->put(out, member.tuple(k, v).get(), nullptr, o);
        if (!err) return head + "ok old=" + valueText(out.get());
    } else if (op == "get") {
        err = space->get(out, member.key(k).get(), nullptr);
        if (!err) return head + "ok " + valueText(out.get());
    } else if (op == "take") {
        TakeOptions o;
        err = space->take(out, member.key(k).get(), nullptr, o);
        if (!err) return head + "ok " + valueText(out.get());
    } else if (op == "lock") {
        int64_t wait = 0;
        in >> wait;
        err = space->lock(out, member.key(k).get(), nullptr, false, wait, "", "test member");
        if (!err) return head + "ok " + valueText(out.get());
    } else if (op == "unlock") {
        err = space->unlock(out, member.key(k).get(), nullptr, 0);
        if (!err) return head + "ok";
    } else if (op == "update") {
        std::string expr;
        std::getline(in, expr);
        if (!expr.empty() && expr[0] == ' ') expr = expr.substr(1);
        Ref<HashMap> fields(new HashMap());
        fields->insert(Value("v"), Value(expr.c_str()));
        PutOptions o;
        err = space->update(out, member.key(k).get(), fields.get(), nullptr, o);
        if (!err) return head + "ok old=" + valueText(out.get());
    } else if (op == "cap") {
        std::string oldText;
        int64_t v = 0;
        in >> oldText >> v;
        PutOptions o;
        Ref<Tuple> expected = oldText == "none" ? Ref<Tuple>() : member.tuple(k, std::atoll(oldText.c_str()));
        err = space->compareAndPut(expected.get(), member.tuple(k, v).get(), nullptr, o);
        if (!err) return head + "ok";
    } else if (op == "cat") {
        int64_t v = 0;
        in >> v;
        TakeOptions o;
        err = space->compareAndTake(member.tuple(k, v).get(), nullptr, o);
        if (!err) return head + "ok";
    } else if (op == "seeders") {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int64_t count = probe.count(member);
        while (count < k && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            count = probe.count(member);
        }
        return (count >= k ? "seeders " : "seeders_short ") + std::to_string(count);
    } else if (op == "view") {
        // Waits, at most 60 s, for a synched view with N seeders.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string view;
        int64_t count = probe.count(member, &view);
        while ((count != k || view.empty()) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            count = probe.count(member, &view);
        }
        return count == k && !view.empty() ? view : "view_short " + std::to_string(count);
    } else if (op == "drops") {
        std::string drops;
        return probe.count(member, nullptr, &drops) < 0 ? std::string("drops no_answer") : drops;
    } else if (op == "sys_members") {
        // Waits, at most 90 s, for k records.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        size_t count = 0;
        std::string names = systemMembers(member, count);
        while (static_cast<int64_t>(count) != k && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            names = systemMembers(member, count);
        }
        return (static_cast<int64_t>(count) == k ? "sys_members " : "sys_members_short ") + names;
    } else if (op == "sys_spaces") {
        return systemSpaces(member);
    } else if (op == "sys_rebuilt") {
        // Waits, at most 90 s, for system spaces made after the first ones.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        std::string reply = systemSpaces(member);
        while (reply.find("members_object=0") != std::string::npos || reply.compare(0, 11, "sys_spaces ") != 0) {
            if (std::chrono::steady_clock::now() > until) return "sys_rebuilt_short " + reply;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            reply = systemSpaces(member);
        }
        return "sys_rebuilt " + reply.substr(11);
    } else {
        return "unknown_command " + line;
    }
    std::string reply = head + "error " + codeOf(err);
    if (auto* stored = err ? dynamic_cast<Tuple*>(err->getObject().get()) : nullptr)
        reply += " stored=" + valueText(stored);
    return reply;
}

// Set by "refuse_queries": this member's share of every query fails, as a
// seeder short of memory refuses it.
std::atomic<bool> g_refuseQueries{false};
// Set by "hold_queries": this member's share of the next query is held, on
// its space's actor, for at most a minute; it says "query_held" then. A
// test kills the member meanwhile.
std::atomic<bool> g_holdQueries{false};

class RefusingProcessor : public RequestProcessor {
protected:
    Ref<Exception> queryStore(Ref<ResultSet>& rows, Ref<QueryStats>& stats, QueryReq* request,
                              SpaceFilter* filter) override {
        if (g_refuseQueries.load()) return XQ_ERROR(SpaceErrors::CAPACITY_EXCEEDED, "queries refused here");
        if (g_holdQueries.exchange(false)) {
            say("query_held");
            std::this_thread::sleep_for(std::chrono::seconds(60));
        }
        return RequestProcessor::queryStore(rows, stats, request, filter);
    }
};

class RefusingSpace : public SpaceTest::PlainSystemSpace {
public:
    Ref<RequestProcessor> createRequestProcessor() override { return Ref<RequestProcessor>(new RefusingProcessor()); }
};

// The keys of the puts a listener heard. Called on the space's actor thread.
class KeyListener : public ObjectHandler {
public:
    Ref<Exception> handleObject(Object* object, int32_t) override {
        if (auto* put = dynamic_cast<PutEvent*>(object)) {
            Tuple* t = put->getEntry() ? put->getEntry()->getValueTuple() : nullptr;
            std::lock_guard<std::mutex> g(m_lock);
            m_keys.push_back(t ? t->getValueByName("k").getInt64() : -1);
        } else if (auto* map = dynamic_cast<Map*>(object)) {
            // A detach: the space waits for its signal.
            const Value* signal = map->getValue(Value("signal"));
            if (signal && !signal->isNone()) static_cast<Semaphore*>(signal->getObject())->give();
        }
        return nullptr;
    }
    void cancelObject(Object*) override {}
    int32_t getDefaultPriority() const override { return 0; }
    std::string keys() {
        std::vector<int64_t> sorted;
        {
            std::lock_guard<std::mutex> g(m_lock);
            sorted = m_keys;
        }
        std::sort(sorted.begin(), sorted.end());
        std::string text;
        for (int64_t k : sorted) text += (text.empty() ? "" : ",") + std::to_string(k);
        return text;
    }

private:
    std::mutex m_lock;
    std::vector<int64_t> m_keys;
};

// Holds the invocation of the member named in the context's "hold" until
// the process ends (a test kills it), at most a minute.
class Holder {
public:
    void hold() {
        std::unique_lock<std::mutex> g(m_lock);
        m_released.wait_for(g, std::chrono::seconds(60), [&] { return m_done; });
    }
    void release() {
        std::lock_guard<std::mutex> g(m_lock);
        m_done = true;
        m_released.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_released;
    bool m_done = false;
};

std::string countsText(Map* counts) {
    std::string text;
    if (!counts) return text;
    const Map* map = counts;
    for (MapConstIter it = map->begin(); it != map->end(); ++it) {
        StringValue key;
        it.key()->asString(key, false);
        text += (text.empty() ? "" : ";") + key.str() + "=" + std::to_string(it.value()->getUint64());
    }
    return text;
}

// The commands over the whole space and its listeners; false for any other.
bool wholeSpaceCommand(SpaceTest::SpaceMember& member, SeederProbe& probe, KeyListener& heard,
                       Ref<Listener>& listener, const std::string& line, std::string& reply) {
    const size_t space = line.find(' ');
    const std::string op = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    const std::string head = op + " 0 ";
    Space* s = member.space();
    Ref<Exception> err;
    if (op == "listen_seeded") {
        Ref<ListenerDef> def(new ListenerDef(nullptr, ""));
        def->setEntryScope(ListenerDef::SCOPE_SEEDED);
        listener = new Listener(&heard, def.get());
        err = s->attachListener(listener.get());
        // The attach is queued; the probe's read queues behind it, so the
        // listener hears every put that follows the reply.
        if (!err) probe.count(member);
        if (!err) reply = head + "ok";
    } else if (op == "refuse_queries") {
        g_refuseQueries = true;
        reply = head + "ok";
        return true;
    } else if (op == "hold_queries") {
        g_holdQueries = true;
        reply = head + "ok";
        return true;
    } else if (op == "heard") {
        // Everything the actor had queued before this has been told by now.
        probe.count(member);
        reply = head + "ok " + heard.keys();
        return true;
    } else if (op == "query") {
        Ref<QueryAckList> answers;
        bool partial = false;
        err = s->query(answers, partial, nullptr, 100000, -1, 0, StringValue(rest.c_str()), false);
        if (!err) {
            std::map<std::string, std::vector<int64_t>> rows;
            for (uint64_t i = 0; answers && i < answers->size(); ++i) {
                QueryAck* ack = answers->get(i);
                std::vector<int64_t>& keys = rows[ack->getMemberId().toString().str()];
                UniqueTupleList* tuples = ack->getTuples();
                for (uint64_t j = 0; tuples && j < tuples->size(); ++j) {
                    Tuple* t = tuples->get(j)->getTuple();
                    keys.push_back(t ? t->getValueByName("k").getInt64() : -1);
                }
            }
            std::string text;
            for (auto& r : rows) {
                std::sort(r.second.begin(), r.second.end());
                std::string keys;
                for (int64_t k : r.second) keys += (keys.empty() ? "" : ",") + std::to_string(k);
                text += (text.empty() ? "" : ";") + r.first + "=" + keys;
            }
            reply = head + "ok " + text;
        }
    } else if (op == "update_all" || op == "clear_all") {
        Ref<Map> counts;
        err = op == "update_all" ? s->update(counts, StringValue(rest.c_str()), false)
                                 : s->clear(counts, StringValue(rest.c_str()));
        if (!err) reply = head + "ok " + countsText(counts.get());
    } else if (op == "invoke_members") {
        std::istringstream in(rest);
        std::string holder, ids;
        in >> holder >> ids;
        Ref<MemberIdList> members(new MemberIdList());
        members->fromString(StringValue(ids.c_str()));
        Ref<Map> context(new HashMap());
        context->insert(Value("hold"), Value(holder.c_str()));
        Ref<ResultList> results;
        err = s->invokeMembers(results, members.get(), context.get(), "whoami", 30000);
        if (!err) {
            std::string text;
            for (uint64_t i = 0; results && i < results->size(); ++i) {
                auto* r = dynamic_cast<InvocationResult*>((*results)[i].get());
                if (!r) {
                    text += (text.empty() ? "" : ";") + std::string("?");
                    continue;
                }
                text += (text.empty() ? "" : ";") + r->getMemberId().toString().str() + ":";
                if (r->getFailure()) {
                    text += "error:" + r->getFailure()->getRootCause().str();
                } else {
                    const Value* who = r->getResultMap() ? r->getResultMap()->getValue(Value("member")) : nullptr;
                    text += "ok:" + std::string(who && who->getString() ? who->getString()->c_str() : "?");
                }
            }
            reply = head + "ok " + text;
        }
    } else {
        return false;
    }
    if (err) reply = head + "error " + codeOf(err);
    return true;
}

int spaceObjectMain(const std::string& name, const std::string& discovery, int64_t memberTimeoutMs,
                    int32_t replicationCount, int32_t minSeeders) {
    uint16_t port = 0;
    std::vector<uint16_t> ports;
    if (discovery == "self") {
        port = SpaceTest::SpaceMember::freePort();
        ports.push_back(port);
    } else {
        ports.push_back(static_cast<uint16_t>(std::atoi(discovery.substr(discovery.rfind(':') + 1).c_str())));
    }
    SpaceTest::SpaceMemberOptions options;
    options.systemKind = true;
    options.memberTimeoutMs = memberTimeoutMs;
    options.replicationCount = replicationCount;
    options.metaspace = "ms";
    options.makeSpace = [] { return Ref<Space>(new RefusingSpace()); };
    options.minSeeders = minSeeders;
    SpaceTest::SpaceMember member;
    // Every member announces its address first; the others need the first's.
    if (port) say("listen 127.0.0.1:" + std::to_string(port));
    else say("listen 127.0.0.1:0");
    const std::string failure = member.start(name, port, ports, options);
    say(failure.empty() ? std::string("seeded") : "seed_failed " + failure);
    if (failure.empty()) say("id " + member.metaspace()->getResourceIdFactory()->getLocalMemberId().toString().str());
    Ref<SeederProbe> probe(failure.empty() ? new SeederProbe(member.space()) : nullptr);
    Ref<KeyListener> heard(new KeyListener());
    Ref<Listener> listener;
    // "whoami" answers with this member's name; the member named in "hold"
    // says so and keeps the call.
    Holder holder;
    CRemoteService::instance()->registerInvocable(
        "whoami", [&name, &holder](Ref<Map>& result, Space*, Map* context) -> Ref<Exception> {
            const Value* hold = context ? context->getValue(Value("hold")) : nullptr;
            if (hold && hold->getString() && name == hold->getString()->c_str()) {
                say("invoked");
                holder.hold();
            }
            result = new HashMap();
            result->insert(Value("member"), Value(name.c_str()));
            return nullptr;
        });
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "quit") break;
        if (!failure.empty()) {
            say("unknown_command " + line);
            continue;
        }
        std::string reply;
        if (wholeSpaceCommand(member, *probe, *heard, listener, line, reply)) say(reply);
        else say(spaceCommand(member, *probe, line));
    }
    holder.release();
    CRemoteService::instance()->registerInvocable("whoami", nullptr);
    member.stop();
    say("bye");
    return failure.empty() ? 0 : 5;
}

}  // namespace

int main(int argc, char** argv) {
    // A test that dies takes its members along.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::signal(SIGPIPE, SIG_IGN);
    std::string name, discovery;
    bool joinAtStart = true;
    bool spaceObject = false;
    int32_t replicationCount = 1;
    int32_t minSeeders = 1;
    // XQ_TEST_MEMBER_LOG sets the level for every member of a test run.
    int logLevel = std::getenv("XQ_TEST_MEMBER_LOG") ? std::atoi(std::getenv("XQ_TEST_MEMBER_LOG"))
                                                     : static_cast<int>(LogDefs::WARNING);
    Ref<Map> config(new TreeMap());
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--name" && i + 1 < argc) name = argv[++i];
        else if (arg == "--discovery" && i + 1 < argc) discovery = argv[++i];
        else if (arg == "--log" && i + 1 < argc) logLevel = std::atoi(argv[++i]);
        else if (arg == "--no-join") joinAtStart = false;
        else if (arg == "--space-object") spaceObject = true;
        else if (arg == "--replication" && i + 1 < argc) replicationCount = std::atoi(argv[++i]);
        else if (arg == "--min-seeders" && i + 1 < argc) minSeeders = std::atoi(argv[++i]);
        else if (arg.find('=') != std::string::npos) {
            const size_t eq = arg.find('=');
            const std::string key = arg.substr(0, eq), value = arg.substr(eq + 1);
            // Numbers go in as numbers, the way the configuration reads them.
            char* end = nullptr;
            const long long number = std::strtoll(value.c_str(), &end, 10);
            if (!value.empty() && end && *end == '\0')
                config->insert(Value(key.c_str()), Value(static_cast<int64_t>(number)));
            else
                config->insert(Value(key.c_str()), Value(value.c_str()));
        } else {
            std::cerr << "unknown argument " << arg << std::endl;
            return 2;
        }
    }
    System::instance();
    Log::m_logger.store(new StderrLogger(logLevel));
    if (spaceObject) {
        const Value* timeout = config->getValue(Value(ConfigKeys::MEMBER_TIMEOUT));
        return spaceObjectMain(name, discovery, timeout && !timeout->isNone() ? timeout->getInt64() : 0,
                               replicationCount, minSeeders);
    }

    config->insert(Value(ConfigKeys::TRANSPORT_LISTEN_URL), Value("tcp://127.0.0.1:0"));
    config->insert(Value(ConfigKeys::GMP_TRANSPORT), Value("tcp"));
    if (!name.empty()) config->insert(Value(ConfigKeys::NODE_NAME), Value(name.c_str()));
    if (!discovery.empty() && discovery != "self")
        config->insert(Value(ConfigKeys::GMP_TRANSPORT_URL), Value(("tcp://" + discovery).c_str()));

    Ref<TcpTransport> transport(new TcpTransport());
    Ref<Dispatcher> dispatcher(new Dispatcher());
    transport->initialize(config.get());
    if (Ref<Exception> err = transport->start()) {
        std::cerr << err->toString() << std::endl;
        return 3;
    }
    int rc = 0;
    {
        Ref<Gmp> gmp(new Gmp("ms"));
        Ref<Reporter> reporter(new Reporter(gmp.get()));
        Ref<SpaceReporter> spaces(new SpaceReporter(gmp.get()));
        if (Ref<Exception> err = gmp->initialize(nullptr, "ms", nullptr, transport.get(),
                                                 dispatcher.get(), config.get())) {
            std::cerr << err->toString() << std::endl;
            gmp->stop();
            transport->stop();
            return 4;
        }
        // The bound address is written back into the configuration.
        std::string listen = textOf(config.get(), ConfigKeys::TRANSPORT_LISTEN_URL);
        if (listen.compare(0, 6, "tcp://") == 0) listen = listen.substr(6);
        if (discovery == "self") {
            // Only now is the port known: the member is its own discovery node.
            config->insert(Value(ConfigKeys::GMP_TRANSPORT_URL), Value(("tcp://" + listen).c_str()));
            const size_t colon = listen.rfind(':');
            gmp->getDiscoveryManager()->addDiscoveryAddress(
                0x7F000001u, static_cast<uint16_t>(std::atoi(listen.substr(colon + 1).c_str())));
        }
        Ref<Map> attach = named("gmp.metaspace.attach_listener");
        attach->insert(Value("handler"), Value(reporter.get()));
        gmp->attachListener(attach.get());
        say("listen " + listen);

        auto join = [&] {
            const std::string err = run(gmp.get(), "metaspace.join");
            if (!err.empty()) {
                say("join_failed " + err);
                return;
            }
            const std::string last = reporter->last();
            say("joined " + last.substr(last.find(" manager=") + 1));
        };
        if (joinAtStart) join();
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "join") {
                join();
            } else if (line == "leave") {
                const std::string err = run(gmp.get(), "metaspace.leave");
                if (err.empty()) reporter->forget();
                say(err.empty() ? std::string("left") : "leave_failed " + err);
            } else if (line.compare(0, 11, "space_join ") == 0) {
                gmp->joinSpace(line.substr(11).c_str(), spaces.get(), 1);
            } else if (line.compare(0, 5, "seed ") == 0) {
                gmp->prepareSeeder(line.substr(5).c_str());
            } else if (line == "members") {
                say("current " + reporter->last());
            } else if (line == "quit") {
                break;
            } else {
                say("unknown_command " + line);
            }
        }
        gmp->stop();
        say("bye");
    }
    transport->stop();
    return rc;
}
