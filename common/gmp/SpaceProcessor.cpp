#include "common/gmp/SpaceProcessor.h"

#include "common/gmp/SpaceGroup.h"
#include "common/space/main/SpaceMemberDescriptor.h"

SpaceProcessor::SpaceProcessor() : m_spaceGroups(new Core::TreeMap()), m_managerChanges(0) {}

SpaceProcessor::~SpaceProcessor() = default;

void SpaceProcessor::addSpaceGroup(SpaceGroup* group) {
    m_spaceGroups->insert(Core::Value(static_cast<Core::Object*>(group->getSpaceName().getString())),
                          Core::Value(group));
}

void SpaceProcessor::onManagerChange(Member*, Member*) { ++m_managerChanges; }

bool SpaceProcessor::isMemberOfAnySpace(MemberDescriptor* md) const {
    if (!md) return false;
    const Core::TreeMap::Container& groups = m_spaceGroups->getContainer();
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        SpaceGroup* group = dynamic_cast<SpaceGroup*>(it.value().getObject());
        if (!group) continue;
        const Core::TreeSet& members = *group->getSpaceMemberList();
        for (Core::CollectionConstIter m = members.begin(); !m.isEnd(); ++m) {
            auto* smd = dynamic_cast<SpaceMemberDescriptor*>(m->getObject());
            if (!smd || !smd->getMemberDescriptor()) continue;
            if (smd->getMemberDescriptor()->getMemberId() != md->getMemberId()) continue;
            switch (smd->getPeerState()) {
                case SpaceMemberDescriptor::leech_state:
                case SpaceMemberDescriptor::leech_to_seeder_state:
                case SpaceMemberDescriptor::seeder_state:
                case SpaceMemberDescriptor::seeder_to_leech_state:
                    return true;
                default:
                    break;
            }
        }
    }
    return false;
}

Core::Ref<Core::Exception> SpaceProcessor::processMessage(const Core::StringValue& name, Core::Map*,
                                                          Core::UcConnection*) {
    return m_pending.note(name);
}

void SpaceProcessor::leavingMetaspace() { m_spaceGroups->clear(); }

Core::Ref<Core::Exception> SpaceProcessor::processSpaceMemberLists(Core::Map*) {
    return m_pending.note("space_member_lists");
}

void SpaceProcessor::onMetaspaceLeave(const Core::StringValue&) { m_pending.note("metaspace_leave"); }
