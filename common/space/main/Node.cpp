#include "common/space/main/Node.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "core/collection/TupleAdapter.h"

namespace {
Core::StringValue hostOf(SpaceMemberDescriptor* smd) {
    MemberDescriptor* md = smd ? smd->getMemberDescriptor() : nullptr;
    return md && !md->getHostName().isEmpty() ? md->getHostName()
                                              : Core::StringValue::getEmptyString();
}
size_t textLength(const Core::StringValue& s) { return s.isEmpty() ? 0 : s.length(); }
}  // namespace

Node::Node(SpaceMemberDescriptor* smd)
    : m_smd(Core::Ref<SpaceMemberDescriptor>::share(smd)), m_hostName(hostOf(smd)) {}

Node::~Node() = default;

void Node::setSpaceMemberDescriptor(SpaceMemberDescriptor* smd) {
    if (!smd) return;
    if (m_smd->getPeerState() == SpaceMemberDescriptor::leech_to_seeder_state &&
        smd->getPeerState() == SpaceMemberDescriptor::seeder_to_drop_state)
        m_isDroppedJoining = true;
    if (smd != m_smd.get()) m_smd = Core::Ref<SpaceMemberDescriptor>::share(smd);
    m_hostName = hostOf(smd);
}

void Node::addListenerSession(ListenerSession* session) {
    if (!session || !session->getListenerDef() || !session->getListenerDef()->getListenerId()) return;
    Core::TRef<Core::ResourceId> id(Core::Ref<Core::ResourceId>::share(session->getListenerDef()->getListenerId()));
    m_listenerSessions.erase(id);
    m_listenerSessions.insert(id, Core::Ref<ListenerSession>::share(session));
}

bool Node::removeListenerSession(Core::ResourceId* listenerId) {
    if (!listenerId) return false;
    return m_listenerSessions.erase(Core::TRef<Core::ResourceId>(Core::Ref<Core::ResourceId>::share(listenerId)));
}

bool Node::isListener(Core::Tuple*) const { return !m_listenerSessions.empty(); }

bool Node::tupleMatch(Core::Tuple* tuple) const {
    for (auto it = m_listenerSessions.begin(); it != m_listenerSessions.end(); ++it) {
        SpaceFilter* filter = it.value()->getFilter();
        if (!filter) return true;
        bool match = false;
        // An evaluation error is dropped: only the flag counts.
        Core::Ref<Core::Exception> err = filter->evaluate(Core::TupleAdapter(tuple, nullptr), match);
        if (match) return true;
    }
    return false;
}

int64_t Node::compare(const Core::Object* other) const {
    const Node* o = dynamic_cast<const Node*>(other);
    if (!o) return Core::Object::compare(other);
    return m_smd->compare(o->m_smd.get());
}

uint64_t Node::hash(uint64_t seed) const { return m_smd->hash(seed); }

int64_t Node::compareHost(const Core::ChaNode* other) const {
    const Node* o = dynamic_cast<const Node*>(other);
    if (!o) return -1;
    const Core::StringValue& a = m_hostName;
    const Core::StringValue& b = o->m_hostName;
    // Over the shorter length with its terminating zero byte.
    size_t n = std::min(textLength(a), textLength(b)) + 1;
    return std::memcmp(a.c_str(), b.c_str(), n);
}

void Node::streamOut(std::ostream& out, Core::Format format, int indent) const {
    auto tab = [&]() -> std::ostream& {
        Core::writeIndent(out, indent);
        return out;
    };
    auto flag = [](bool on) { return on ? "true" : "false"; };
    tab() << "<Node>\n";
    tab() << "\t<space_member_descriptor>\n";
    m_smd->streamOut(out, format, indent + 2);
    out << "\n";
    tab() << "\t</space_member_descriptor>\n";
    tab() << "\t<is_manager> " << (m_isManager ? 1 : 0) << " <is_manager>\n";
    tab() << "\t<is_loaded> " << flag(m_isLoaded) << " <is_loaded>\n";
    tab() << "\t<is_load_ok> " << flag(m_isLoadOk) << " <is_load_ok>\n";
    tab() << "\t<is_reset> " << flag(m_isReset) << " <is_reset>\n";
    tab() << "</Node>\n";
}
