#include "common/space/main/View.h"

#include <cstring>
#include <ostream>

#include "core/collection/TRbTree.h"

namespace {

bool admits(View::SeederScope scope, SpaceMemberDescriptor::PeerState state) {
    switch (scope) {
        case View::NEW_SCOPE:
            return state == SpaceMemberDescriptor::seeder_state ||
                   state == SpaceMemberDescriptor::leech_to_seeder_state;
        case View::OLD_SCOPE:
            return state == SpaceMemberDescriptor::seeder_state ||
                   state == SpaceMemberDescriptor::seeder_to_leech_state ||
                   state == SpaceMemberDescriptor::seeder_to_drop_state;
        case View::STABLE_SCOPE: return state == SpaceMemberDescriptor::seeder_state;
    }
    return false;
}

// Same length and same bytes.
bool sameHost(const Core::Value& held, const Core::StringValue& host) {
    const Core::String* s = held.getString();
    return s && Core::Blob::compareBytes(*s, *host.getString()) == 0;
}

Core::Value hostValue(const Core::StringValue& host) {
    // The shared empty string is not counted, so it is never handed out.
    return host.isEmpty() ? Core::Value::fromString(host)
                          : Core::Value(static_cast<Core::Object*>(host.getString()));
}

Node* nodeAt(const Core::Vector& route, uint64_t i) {
    return static_cast<Node*>(route.getContainer()[i].getObject());
}

// A member counts as a copy unless only settled seeders count and it is in
// transition, in which case it rides along in addition to the copies.
bool countsAsCopy(Node* node, bool settledOnly) {
    return !settledOnly || node->getPeerState() == SpaceMemberDescriptor::seeder_state;
}

}  // namespace

View::View(const Core::StringValue& moduleName, const Core::StringValue& name)
    : m_moduleName(moduleName), m_name(name), m_cha(new Core::Cha()) {}

View::~View() = default;

uint32_t View::getReplicationCount() const {
    if (m_replicationCount == -1) return static_cast<uint32_t>(m_cha->getNodeCount());
    return static_cast<uint32_t>(m_replicationCount);
}

Core::Ref<Core::Exception> View::addSeeder(Node* node, uint32_t virtualNodeCount) {
    if (!node) return Core::Ref<Core::Exception>();
    Core::TRef<MemberDescriptor> key(Core::Ref<MemberDescriptor>::share(node->getMemberDescriptor()));
    if (m_seeders.find(key)) return Core::Ref<Core::Exception>();
    m_seeders.insert(key, Core::Ref<Node>::share(node));
    m_cha->insertNode(node, virtualNodeCount);
    if (m_hostAware) {
        uint64_t* count = m_hostCounts.find(node->getHostName());
        if (count)
            ++*count;
        else
            m_hostCounts.insert(node->getHostName(), 1);
    }
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> View::removeSeeder(Node* node) {
    if (!node) return Core::Ref<Core::Exception>();
    Core::TRef<MemberDescriptor> key(Core::Ref<MemberDescriptor>::share(node->getMemberDescriptor()));
    Core::Ref<Node>* held = m_seeders.find(key);
    if (!held) return Core::Ref<Core::Exception>();
    // The held node is the one on the ring; keep it alive until it is off.
    Core::Ref<Node> member = *held;
    if (m_hostAware) {
        uint64_t* count = m_hostCounts.find(member->getHostName());
        if (count && --*count == 0) m_hostCounts.erase(member->getHostName());
    }
    m_seeders.erase(key);
    m_cha->removeNode(member.get());
    return Core::Ref<Core::Exception>();
}

void View::completeSeederChange() {
    for (NodeMap::Iter it = m_seeders.begin(); it != m_seeders.end();) {
        Core::Ref<Node> node = it.value();
        ++it;
        const SpaceMemberDescriptor::PeerState state = node->getPeerState();
        if (state == SpaceMemberDescriptor::leech_state ||
            state == SpaceMemberDescriptor::seeder_to_leech_state ||
            state == SpaceMemberDescriptor::seeder_to_drop_state)
            removeSeeder(node.get());
    }
}

bool View::insertSeeder(Core::Vector* route, Core::Vector* hosts, Node* node,
                        SeederScope scope) const {
    if (!admits(scope, node->getPeerState())) return false;
    for (uint64_t i = 0; i < route->size(); ++i)
        if (nodeAt(*route, i)->compare(node) == 0) return false;
    if (m_hostAware) {
        const Core::StringValue host = node->getHostName();
        for (const Core::Value& h : hosts->getContainer())
            if (sameHost(h, host)) return false;
        // A member dropped while joining never held its host in the old
        // placement, so it leaves the host to a further copy.
        if (!(scope == OLD_SCOPE &&
              node->getPeerState() == SpaceMemberDescriptor::seeder_to_drop_state &&
              node->isDroppedJoining()))
            hosts->pushBack(hostValue(host));
    }
    route->pushBack(Core::Value(static_cast<Core::Object*>(node)));
    return true;
}

Core::Ref<Core::Vector> View::getSeeders(uint64_t hash, SeederScope scope,
                                         bool settledOnly) const {
    Core::Ref<Core::Vector> route(new Core::Vector());
    Core::Vector hosts;
    switch (m_distribution) {
        case LOCAL_DISTRIBUTION:
            if (m_localNode) route->pushBack(Core::Value(static_cast<Core::Object*>(m_localNode.get())));
            break;
        case LIST_DISTRIBUTION: {
            const uint32_t wanted = getReplicationCount();
            if (wanted == 0) break;
            uint32_t copies = 0;
            if (m_seeders.empty()) break;
            NodeMap::ConstIter it = m_seeders.end();
            do {
                --it;
                Node* node = it.value().get();
                if (insertSeeder(route.get(), &hosts, node, scope) && countsAsCopy(node, settledOnly))
                    ++copies;
                if (copies >= wanted) break;
            } while (it != m_seeders.begin());
            break;
        }
        case RING_DISTRIBUTION: {
            const uint64_t ringMembers = m_cha->getNodeCount();
            uint64_t wanted = getReplicationCount();
            if (m_hostAware) {
                if (wanted > m_hostCounts.size()) wanted = m_hostCounts.size();
            } else if (wanted > ringMembers) {
                wanted = ringMembers;
            }
            if (wanted == 0) break;
            Core::TSet<Core::MemberId> met;
            uint64_t empty = 0;
            uint64_t copies = 0;
            for (Core::Cha::iterator walk = m_cha->find(hash);; ++walk) {
                Node* node = static_cast<Node*>(*walk);
                if (!node) {
                    ++empty;
                } else {
                    met.insert(node->getMemberDescriptor()->getMemberId());
                    if (insertSeeder(route.get(), &hosts, node, scope) &&
                        countsAsCopy(node, settledOnly))
                        ++copies;
                }
                if (met.size() + empty >= ringMembers || copies >= wanted) break;
            }
            break;
        }
        default: break;
    }
    return route;
}

Node* View::getOwner(uint64_t hash) const {
    Core::Ref<Core::Vector> route = getSeeders(hash);
    return route->size() ? nodeAt(*route, 0) : nullptr;
}

Core::Ref<Core::Vector> View::getSyncSeeders(uint64_t hash) const {
    Core::Ref<Core::Vector> seeders = getSeeders(hash, NEW_SCOPE, true);
    Core::Ref<Core::Vector> old = getSeeders(hash, OLD_SCOPE, true);
    const uint64_t fresh = seeders->size();
    for (uint64_t i = 0; i < old->size(); ++i) {
        Node* node = nodeAt(*old, i);
        bool known = false;
        for (uint64_t j = 0; j < fresh && !known; ++j) known = nodeAt(*seeders, j)->compare(node) == 0;
        if (!known) seeders->pushBack(old->getContainer()[i]);
    }
    return seeders;
}

uint32_t View::getInstanceNum(Node* node, uint64_t hash) const {
    Core::Ref<Core::Vector> route = getSeeders(hash);
    for (uint64_t i = 0; i < route->size(); ++i)
        if (nodeAt(*route, i)->compare(node) == 0) return static_cast<uint32_t>(i);
    return NO_INSTANCE_NUM;
}

Core::Ref<View> View::copy() const {
    Core::Ref<View> view(new View(m_moduleName, m_name));
    view->m_localNode = m_localNode;
    view->m_distribution = m_distribution;
    view->m_replicationCount = m_replicationCount;
    view->m_hostAware = m_hostAware;
    for (HostCounts::ConstIter it = m_hostCounts.begin(); it != m_hostCounts.end(); ++it)
        view->m_hostCounts.insert(it.key(), it.value());
    for (NodeMap::ConstIter it = m_seeders.begin(); it != m_seeders.end(); ++it)
        view->m_seeders.insert(it.key(), it.value());
    view->m_cha = m_cha->copy();
    view->m_acceptedViewNum = m_acceptedViewNum;
    return view;
}

void View::streamOut(std::ostream& out, Core::Format format, int indent) const {
    auto tab = [&]() -> std::ostream& {
        Core::writeIndent(out, indent);
        return out;
    };
    tab() << "<View>\n";
    tab() << "\t<name> " << m_name << " </name>\n";
    tab() << "\t<distribution> " << m_distribution << " </distribution>\n";
    tab() << "\t<replication_count> " << static_cast<uint32_t>(m_replicationCount)
          << " </replication_count>\n";
    tab() << "\t<accepted_view_num> " << m_acceptedViewNum << " </accepted_view_num>\n";
    tab() << "\t<seeders>\n";
    for (NodeMap::ConstIter it = m_seeders.begin(); it != m_seeders.end(); ++it)
        tab() << "\t\t<member_name> " << it.key()->getMemberName() << " </member_name>\n";
    tab() << "\t</seeders>\n";
    tab() << "\t<cha>\n";
    m_cha->streamOut(out, format, indent + 2);
    out << "\n";
    tab() << "\t</cha>\n";
    tab() << "</View>";
}
