// A member of metaspace "ms" on 127.0.0.1 that defines, joins and uses
// spaces as an application does, driven by lines: one command a line on
// standard input, one answer a line on standard output. Every space it
// defines holds trades: "id" (long, the key), "qty" (long) and "note"
// (string).
//
//   xq-grid-member --name NAME --discovery self|HOST:PORT [--log LEVEL] [OPTION VALUE...]
//
// "self" makes the member its own discovery node (the first of a group);
// further options are member options ("-member_timeout 2000"). It prints
// "listen 127.0.0.1:PORT" and "joined" (or "join_failed TEXT"), then
// answers each command with a line that starts with the command's first
// two words, followed by "ok ..." or "error CODE [TEXT]":
//   define S COUNT sync|async      define space S with that replication
//   join S seeder|leech            join S; "joined S" waits (at most 60 s)
//                                  for S to be joined automatically
//   attach S seeder|leech          join the defined S through a space object
//                                  that keeps no state record
//   leave S | drop S               leave, or drop the definition of, S
//   put S ID QTY [NOTE] | get S ID | take S ID
//   lock S ID WAIT_MS | unlock S ID
//   update S ID EXPR               qty set to the expression EXPR
//   query S FILTER                 "ok count=N sample={...}" over every seeder
//   seeders S N                    waits (at most 60 s) until N seeders answer
//   quit
// A tuple is shown as {id=1 qty=10 note=x}. SIGTERM (or the end of its
// input) makes the member leave its spaces and the metaspace, print "left"
// and exit.

#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "common/space/SpaceManager.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceDef.h"
#include "common/space/main/SpaceMemberDef.h"
#include "common/space/main/message/QueryAckList.h"
#include "common/space/main/operation/PutOptions.h"
#include "common/space/main/operation/TakeOptions.h"
#include "common/space/main/operation/UniqueTuple.h"
#include "common/space/main/operation/UniqueTupleList.h"
#include "core/collection/FieldDef.h"
#include "core/lang/CoreErrors.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/StringList.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "examples/ExampleMember.h"

using Core::Ref;
using Core::Value;

namespace {

// Longer lines are refused: nothing a command needs comes near it.
constexpr size_t MAX_LINE = 4096;
constexpr int WAIT_SECONDS = 60;

int g_signalPipe[2] = {-1, -1};

void onTerm(int) {
    const char c = 't';
    (void)!::write(g_signalPipe[1], &c, 1);
}

void say(const std::string& line) { std::cout << line << std::endl; }

std::string show(Core::Tuple* t) {
    if (!t) return "none";
    std::string out = "{id=" + std::to_string(t->getValueByName("id").getInt64());
    const Value qty = t->getValueByName("qty");
    if (!qty.isNone()) out += " qty=" + std::to_string(qty.getInt64());
    const Value note = t->getValueByName("note");
    if (note.getString()) out += " note=" + std::string(note.getString()->c_str());
    return out + "}";
}

class GridMember {
public:
    explicit GridMember(Example::Member& member) : m_member(member) {}

    // The answer to one command line.
    std::string run(const std::string& line) {
        std::istringstream in(line);
        std::string op, name;
        in >> op >> name;
        const std::string head = op + " " + name + " ";
        Ref<Core::Exception> err;
        std::string ok;
        if (op == "define") {
            int32_t count = 0;
            std::string policy;
            in >> count >> policy;
            if (policy != "sync" && policy != "async") return head + "error invalid_arg replication sync|async";
            Ref<FullSpaceDef> def =
                Example::tradesDef(name, count, policy == "sync" ? SpaceDef::SYNC_REPLICATION : SpaceDef::ASYNC_REPLICATION);
            if (!def) return head + "error invalid_arg bad definition";
            err = m_member.metaspace()->defineSpace(def.get(), nullptr);
        } else if (op == "join") {
            std::string role;
            in >> role;
            if (role != "seeder" && role != "leech") return head + "error invalid_arg role seeder|leech";
            err = join(name, role == "seeder" ? SpaceMemberDef::SEEDER : SpaceMemberDef::LEECH);
        } else if (op == "attach") {
            std::string role;
            in >> role;
            if (role != "seeder" && role != "leech") return head + "error invalid_arg role seeder|leech";
            err = attach(name, role == "seeder" ? SpaceMemberDef::SEEDER : SpaceMemberDef::LEECH);
        } else if (op == "joined") {
            return waitJoined(name) ? head + "ok" : head + "error timeout not joined";
        } else if (op == "leave") {
            err = leave(name);
        } else if (op == "drop") {
            err = m_member.metaspace()->dropSpace(name.c_str(), true);
        } else if (op == "query") {
            Ref<Space> space = find(name);
            if (!space) return head + "error space_not_found not joined here";
            std::string filter;
            std::getline(in >> std::ws, filter);
            return query(space.get(), head, filter);
        } else if (op == "seeders") {
            int64_t want = 0;
            in >> want;
            return waitSeeders(name, want, head);
        } else {
            Ref<Space> space = find(name);
            if (!space) return head + "error space_not_found not joined here";
            return keyed(space.get(), op, in);
        }
        return err ? head + "error " + Example::Member::text(err) : head + "ok";
    }

    // Leaves every space it joined, then the metaspace (which leaves the
    // spaces joined automatically); empty on success.
    std::string leaveAll() {
        std::string failure;
        while (!m_joined.empty()) {
            Ref<Core::Exception> err = leave(m_joined.begin()->first);
            if (err && failure.empty()) failure = Example::Member::text(err);
        }
        const std::string left = m_member.leave();
        return failure.empty() ? left : failure;
    }

private:
    struct Held {
        Ref<Space> space;
        SpaceMemberDef::DistributionRole role;
        bool attached = false;
    };

    Ref<Core::Exception> attach(const std::string& name, SpaceMemberDef::DistributionRole role) {
        if (m_joined.count(name)) return XQ_ERROR(Core::CoreErrors::INVALID_ARG, "space already joined here");
        Ref<Space> space;
        Ref<Core::Exception> err = m_member.attach(space, name, role);
        if (!err) m_joined[name] = Held{space, role, true};
        return err;
    }

    Ref<Core::Exception> join(const std::string& name, SpaceMemberDef::DistributionRole role) {
        Ref<SpaceMemberDef> memberDef(new SpaceMemberDef());
        memberDef->setDistributionRole(role);
        Ref<Space> space;
        Ref<Core::Exception> err = m_member.metaspace()->createSpace(space, name.c_str(), memberDef.get(), true);
        if (err) return err;
        if (m_joined.count(name)) {
            // A second handle of one space: give the extra use back at once.
            m_member.metaspace()->destroySpace(space.get(), role, false);
            return nullptr;
        }
        m_joined[name] = Held{space, role, false};
        return nullptr;
    }

    Ref<Core::Exception> leave(std::string name) {
        auto it = m_joined.find(name);
        if (it == m_joined.end()) {
            // Joined automatically, or not at all: the member's own handle.
            Ref<Space> space = m_member.metaspace()->getSpaceManager()->getSpace(name.c_str());
            if (!space) return XQ_ERROR(Core::CoreErrors::INVALID_ARG, "space not joined here");
            const SpaceMemberDef* def = space->getSpaceMemberDef();
            return m_member.metaspace()->destroySpace(
                space.get(), def ? def->getDistributionRole() : SpaceMemberDef::SEEDER, false);
        }
        Held held = it->second;
        m_joined.erase(it);
        if (held.attached) return m_member.detach(held.space.get(), held.role);
        return m_member.metaspace()->destroySpace(held.space.get(), held.role, false);
    }

    Ref<Space> find(const std::string& name) {
        auto it = m_joined.find(name);
        if (it != m_joined.end()) return it->second.space;
        return m_member.metaspace()->getSpaceManager()->getSpace(name.c_str());
    }

    bool waitJoined(const std::string& name) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(WAIT_SECONDS);
        while (!find(name)) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Counts the seeders that answer an empty query until there are want
    // of them.
    std::string waitSeeders(const std::string& name, int64_t want, const std::string& head) {
        Ref<Space> space = find(name);
        if (!space) return head + "error space_not_found not joined here";
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(WAIT_SECONDS);
        size_t seen = 0;
        for (;;) {
            Ref<QueryAckList> answers;
            bool partial = false;
            std::set<std::string> members;
            if (!space->query(answers, partial, nullptr, -1, 1, 0, "id < 0", true) && answers && !partial)
                for (uint64_t i = 0; i < answers->size(); ++i)
                    members.insert(answers->get(i)->getMemberId().toString().str());
            seen = members.size();
            if (static_cast<int64_t>(seen) == want) return head + "ok";
            if (std::chrono::steady_clock::now() > until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return head + "error timeout " + std::to_string(seen) + " seeders";
    }

    Ref<Core::Tuple> tuple(Space* space, int64_t id, const Value* qty, const std::string& note) {
        Ref<Core::HashMap> values(new Core::HashMap());
        values->insert(Value("id"), Value(id));
        if (qty) values->insert(Value("qty"), *qty);
        if (!note.empty()) values->insert(Value("note"), Value(note.c_str()));
        Ref<FullSpaceDef> def = space->getFullSpaceDef();
        Ref<Core::Tuple> t(new Core::Tuple(def->getTupleDef()));
        if (t->fromMap(values.get(), false)) return nullptr;
        return t;
    }

    std::string keyed(Space* space, const std::string& op, std::istringstream& in) {
        int64_t id = 0;
        if (!(in >> id)) return op + " " + space->getName().str() + " error invalid_arg no id";
        const std::string head = op + " " + space->getName().str() + " " + std::to_string(id) + " ";
        Ref<Core::Tuple> key = tuple(space, id, nullptr, std::string());
        Ref<Core::Exception> err;
        Ref<Core::Tuple> out;
        if (op == "put") {
            int64_t qty = 0;
            std::string note;
            in >> qty;
            std::getline(in >> std::ws, note);
            const Value q(qty);
            Ref<Core::Tuple> t = tuple(space, id, &q, note);
            PutOptions o;
            if (!(err = space->put(out, t.get(), nullptr, o))) return head + "ok old=" + show(out.get());
        } else if (op == "get") {
            if (!(err = space->get(out, key.get(), nullptr))) return head + "ok " + show(out.get());
        } else if (op == "take") {
            TakeOptions o;
            if (!(err = space->take(out, key.get(), nullptr, o))) return head + "ok " + show(out.get());
        } else if (op == "lock") {
            int64_t wait = 0;
            in >> wait;
            if (!(err = space->lock(out, key.get(), nullptr, false, wait, "", "grid member")))
                return head + "ok " + show(out.get());
        } else if (op == "unlock") {
            if (!(err = space->unlock(out, key.get(), nullptr, 0))) return head + "ok";
        } else if (op == "update") {
            std::string expr;
            std::getline(in >> std::ws, expr);
            Ref<Core::HashMap> fields(new Core::HashMap());
            fields->insert(Value("qty"), Value(expr.c_str()));
            PutOptions o;
            if (!(err = space->update(out, key.get(), fields.get(), nullptr, o)))
                return head + "ok old=" + show(out.get());
        } else {
            return "unknown_command " + op;
        }
        return head + "error " + Example::Member::text(err);
    }

    // Every seeder's answer: the tuples counted and the one with the
    // smallest id shown.
    std::string query(Space* space, const std::string& head, const std::string& filter) {
        Ref<QueryAckList> answers;
        bool partial = false;
        Ref<Core::Exception> err = space->query(answers, partial, nullptr, -1, -1, 0, filter.c_str(), true);
        if (err) return head + "error " + Example::Member::text(err);
        uint64_t count = 0;
        Core::Tuple* sample = nullptr;
        for (uint64_t i = 0; answers && i < answers->size(); ++i) {
            UniqueTupleList* tuples = answers->get(i)->getTuples();
            for (uint64_t j = 0; tuples && j < tuples->size(); ++j) {
                Core::Tuple* t = tuples->get(j)->getTuple();
                if (!t) continue;
                ++count;
                if (!sample || t->getValueByName("id").getInt64() < sample->getValueByName("id").getInt64())
                    sample = t;
            }
        }
        return head + "ok count=" + std::to_string(count) + (partial ? " partial" : "") + " sample=" + show(sample);
    }

    Example::Member& m_member;
    std::map<std::string, Held> m_joined;
};

}  // namespace

int main(int argc, char** argv) {
    // The program that started the member takes it along when it dies.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::signal(SIGPIPE, SIG_IGN);
    std::string name, discovery, extra;
    int logLevel = Core::LogDefs::WARNING;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--name" && i + 1 < argc) name = argv[++i];
        else if (arg == "--log" && i + 1 < argc) logLevel = std::atoi(argv[++i]);
        else if (arg == "--discovery" && i + 1 < argc) discovery = argv[++i];
        else extra += " " + arg;
    }
    if (name.empty() || discovery.empty()) {
        std::cerr << "usage: " << argv[0] << " --name NAME --discovery self|HOST:PORT [OPTION VALUE...]\n";
        return 2;
    }
    uint16_t listen = 0, found = 0;
    if (discovery == "self") {
        listen = found = Example::freePort();
    } else {
        const size_t colon = discovery.rfind(':');
        found = static_cast<uint16_t>(std::atoi(discovery.substr(colon == std::string::npos ? 0 : colon + 1).c_str()));
    }
    if (found == 0) {
        std::cerr << "no discovery port\n";
        return 2;
    }
    if (::pipe(g_signalPipe) != 0) return 3;
    struct sigaction term {};
    term.sa_handler = onTerm;
    ::sigaction(SIGTERM, &term, nullptr);

    // Standard output carries the member's answers alone.
    Example::logToStderr(logLevel);
    Example::Member member;
    const std::string failure = member.join(Example::memberOptions("ms", name, listen, found) + extra);
    if (!failure.empty()) {
        say("join_failed " + failure);
        return 1;
    }
    say("listen " + member.metaspace()->getListenUrl().str().substr(std::string("tcp://").size()));
    say("joined");
    GridMember grid(member);
    std::string pending;
    bool more = true;
    while (more) {
        pollfd p[2] = {{0, POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) continue;
        if (p[1].revents) break;
        char chunk[4096];
        const ssize_t n = ::read(0, chunk, sizeof(chunk));
        if (n <= 0) break;
        pending.append(chunk, static_cast<size_t>(n));
        size_t eol;
        while (more && (eol = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            if (line == "quit") more = false;
            else if (!line.empty()) say(grid.run(line));
        }
        if (pending.size() > MAX_LINE) {
            say("error line_too_long");
            pending.clear();
        }
    }
    const std::string left = grid.leaveAll();
    say(left.empty() ? "left" : "leave_failed " + left);
    return left.empty() ? 0 : 1;
}
