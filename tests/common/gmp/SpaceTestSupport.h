#pragma once

// Fixtures of the space-group tests: a membership front (actor not started,
// so replayed and posted maps wait in its queue) whose local member is the
// manager or a plain member, peers approved without connections, space
// request maps as members send them, a handler that records space events in
// a short text form, and the space member lists the manager published.

#include <sstream>
#include <string>
#include <vector>

#include "common/gmp/SpaceGroup.h"
#include "common/gmp/SpaceGroupEvent.h"
#include "common/gmp/SpaceMemberEvent.h"
#include "common/gmp/SpaceProcessor.h"
#include "common/gmp/transport/GmpMsg.h"
#include "common/space/main/SpaceMember.h"
#include "common/space/main/SpaceMemberDescriptor.h"
#include "tests/common/gmp/GmpTestSupport.h"

namespace SpaceTest {

using namespace GmpTest;

inline std::string memberName(SpaceMember* m) {
    return m->getSpaceMemberDescriptor()->getMemberDescriptor()->getMemberName().str();
}

inline const char* peerName(int32_t s) {
    switch (s) {
        case SpaceMemberDescriptor::leech_state: return "leech";
        case SpaceMemberDescriptor::leech_to_seeder_state: return "to_seeder";
        case SpaceMemberDescriptor::seeder_state: return "seeder";
        case SpaceMemberDescriptor::seeder_to_leech_state: return "to_leech";
        case SpaceMemberDescriptor::seeder_to_drop_state: return "to_drop";
        case SpaceMemberDescriptor::remote_client_state: return "client";
        default: return "none";
    }
}

// "add a leech accepted v4": a member event in short form.
inline std::string text(SpaceMemberEvent* e) {
    static const char* const kinds[] = {"none", "add", "remove", "update", "connection"};
    SpaceMemberDescriptor* d = e->getSpaceMemberDescriptor();
    std::ostringstream out;
    out << kinds[e->getEvent() <= 4 ? e->getEvent() : 0] << " " << d->getMemberDescriptor()->getMemberName().str()
        << " " << peerName(d->getPeerState()) << " "
        << (d->getAcceptState() == SpaceMemberDescriptor::accepted ? "accepted" : "preparing") << " v"
        << e->getViewNum();
    return out.str();
}

// Records every event handed to it: group events as "group v4 view_synched
// seeder_state_none [initial]" followed by their member events, member
// events on their own.
class SpaceLog : public ObjectHandler {
public:
    Ref<Exception> handleObject(Object* object, int32_t) override {
        if (auto* g = dynamic_cast<SpaceGroupEvent*>(object)) {
            std::ostringstream out;
            out << "group v" << g->getViewNum() << " " << SpaceGroup::getViewStateAsStr(g->getViewState()) << " "
                << SpaceGroup::getSeederStateAsStr(g->getSeederState()) << (g->isInitial() ? " initial" : "");
            m_lines.push_back(out.str());
            for (CollectionIter it = g->getSpaceMemberEvents()->begin(); !it.isEnd(); ++it)
                m_lines.push_back(" " + text(static_cast<SpaceMemberEvent*>(it->getObject())));
        } else if (auto* m = dynamic_cast<SpaceMemberEvent*>(object)) {
            m_lines.push_back(text(m));
        }
        return nullptr;
    }
    void cancelObject(Object*) override {}
    int32_t getDefaultPriority() const override { return 0; }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(m_lines);
        return out;
    }

private:
    std::vector<std::string> m_lines;
};

using Lines = std::vector<std::string>;

// A space request map as a member's front builds it.
inline Ref<Map> request(const char* name, const char* space, MemberDescriptor* md) {
    Ref<Map> m(new TreeMap());
    m->insert(Value("name"), Value(name));
    m->insert(Value("space_name"), Value(space));
    m->insert(Value("member_descriptor"), Value(md));
    return m;
}
inline Ref<Map> join(const char* space, MemberDescriptor* md) {
    Ref<Map> m = request("gmp.space.join_space", space, md);
    m->insert(Value("peer_state"), Value(static_cast<int32_t>(SpaceMemberDescriptor::leech_state)));
    return m;
}
inline Ref<Map> leave(const char* space, MemberDescriptor* md) { return request("gmp.space.leave_space", space, md); }
inline Ref<Map> prepare(const char* space, MemberDescriptor* md, int32_t peer) {
    Ref<Map> m = request("gmp.space.prepare_peer_role", space, md);
    m->insert(Value("peer_state"), Value(peer));
    return m;
}
inline Ref<Map> accepted(const char* space, MemberDescriptor* md, uint32_t view) {
    Ref<Map> m = request("gmp.space.view_accepted", space, md);
    m->insert(Value("view_num"), Value(view));
    return m;
}
inline Ref<Map> synced(const char* space, MemberDescriptor* md, uint32_t view) {
    Ref<Map> m = request("gmp.space.view_synced", space, md);
    m->insert(Value("view_num"), Value(view));
    return m;
}

// A space member list as the manager writes it.
inline Ref<Map> spaceList(const char* space, uint32_t view, uint32_t viewState, uint32_t seederState,
                          const std::vector<Ref<SpaceMemberDescriptor>>& members) {
    Ref<Map> list(new TreeMap());
    Ref<TreeSet> set(new TreeSet());
    for (const Ref<SpaceMemberDescriptor>& smd : members) set->insert(Value(smd));
    list->insert(Value("name"), Value(space));
    list->insert(Value("view_num"), Value(view));
    list->insert(Value("view_state"), Value(viewState));
    list->insert(Value("seeder_state"), Value(seederState));
    list->insert(Value("space_member_list"), Value(set));
    return list;
}

// A space member descriptor as it arrives from a peer: a copy of the member
// descriptor, with the given states.
inline Ref<SpaceMemberDescriptor> entry(const char* space, MemberDescriptor* md, int32_t peer,
                                        int32_t accept = SpaceMemberDescriptor::accepted) {
    Ref<MemberDescriptor> copy = ref_cast<MemberDescriptor>(md->clone());
    Ref<SpaceMemberDescriptor> smd(new SpaceMemberDescriptor(space, copy.get(),
                                                             static_cast<SpaceMemberDescriptor::PeerState>(peer)));
    smd->setAcceptState(static_cast<SpaceMemberDescriptor::AcceptState>(accept));
    return smd;
}

// A front whose local member is the manager (or a plain member) of a joined
// metaspace, with a space listener on its processor.
struct Space {
    Front f;
    Ref<SpaceLog> all{new SpaceLog()};
    size_t published = 0;

    explicit Space(bool manager = true) {
        Group* g = f.group();
        g->approveMember(f.local());
        if (manager) {
            EXPECT_OK(g->configureManager(nullptr));
        } else {
            f.localMd->setRole(MemberDescriptor::member);
        }
        f.gmp.getMemberManager()->setState(MemberManager::joined_state);
        Ref<Map> attach(new TreeMap());
        attach->insert(Value("handler"), Value(all));
        attach->insert(Value("priority"), Value(1));
        EXPECT_OK(sp()->processAttachListener(attach.get()));
    }
    ~Space() { f.chain()->stopUpdateChainTimer(); }

    SpaceProcessor* sp() { return f.gmp.getSpaceProcessor(); }
    SpaceGroup* group(const char* space) { return sp()->getSpaceGroup(space); }
    Ref<RemoteMember> peer(const char* name, uint16_t port) { return f.approveRemote(descriptor(name, port).get()); }
    Ref<Exception> apply(const Ref<Map>& list) { return sp()->processSpaceMemberList(list.get()); }
    Ref<Exception> handle(const Ref<Map>& m) { return sp()->processMessage(Core::StringValue(nameOf(m.get())), m.get(), nullptr); }

    // The view of each space list published since the last call, as
    // "v5 view_accepting seeder_join [a:to_seeder/preparing ...]".
    Lines lists() {
        Lines out;
        size_t i = 0;
        for (const Ref<GmpMsg>& msg : f.chain()->getOutbox()) {
            if (i++ < published) continue;
            Map* gml = dynamic_cast<Map*>(msg->getPayload().getObject());
            const Value* v = gml ? gml->getValue(Value("space_member_lists")) : nullptr;
            Map* lists = v ? dynamic_cast<Map*>(v->getObject()) : nullptr;
            if (!lists) continue;
            for (MapIter it = lists->begin(); !it.isEnd(); ++it) {
                Map* l = static_cast<Map*>(it.value()->getObject());
                std::ostringstream line;
                line << "v" << l->getValue(Value("view_num"))->getUint32() << " "
                     << SpaceGroup::getViewStateAsStr(l->getValue(Value("view_state"))->getUint32()) << " "
                     << SpaceGroup::getSeederStateAsStr(l->getValue(Value("seeder_state"))->getUint32());
                out.push_back(line.str());
            }
        }
        published = i;
        return out;
    }

    // The space maps waiting in the actor's queue (replays), oldest first;
    // everything else queued is dropped.
    std::vector<Ref<Map>> queuedMaps() {
        std::vector<Ref<Map>> maps;
        Ref<Object> object;
        while (!f.gmp.getGmpActor()->getQueue()->dequeue(object, 0) && object) {
            // Timers of the group may post too; only space maps are replays.
            if (Ref<Map> m = ref_cast<Map>(object))
                if (nameOf(m.get()).rfind("gmp.space.", 0) == 0) maps.push_back(m);
            object.reset();
        }
        return maps;
    }
};

// "a:seeder/accepted*" per member of the group in member-id order; * marks
// a member awaited in the current phase.
inline std::string members(SpaceGroup* g) {
    std::string out;
    for (auto it = g->getMembers()->begin(); it != g->getMembers()->end(); ++it) {
        SpaceMember* m = it.value().get();
        SpaceMemberDescriptor* d = m->getSpaceMemberDescriptor();
        if (!out.empty()) out += " ";
        out += memberName(m) + ":" + peerName(d->getPeerState()) + "/" +
               (d->getAcceptState() == SpaceMemberDescriptor::accepted ? "accepted" : "preparing") +
               (m->isPreparing() ? "*" : "");
    }
    return out;
}

// "v5/5 view_accepting seeder_join preparing" of a group.
inline std::string view(SpaceGroup* g) {
    std::ostringstream out;
    out << "v" << g->getViewNum() << "/" << g->getPrepareView() << " " << SpaceGroup::getViewStateAsStr(g->getViewState())
        << " " << SpaceGroup::getSeederStateAsStr(g->getSeederState()) << (g->isPreparing() ? " preparing" : "");
    return out.str();
}

}  // namespace SpaceTest
