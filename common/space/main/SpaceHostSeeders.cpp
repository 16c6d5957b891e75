#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/MemberDescriptor.h"
#include "common/space/main/Node.h"
#include "common/space/main/NodeManager.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceHost.h"

// What the requests over every seeder ask of the space.

std::vector<Core::MemberId> SpaceHost::getSeederMembers() const {
    std::vector<Core::MemberId> out;
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    if (!nodes) return out;
    const auto& seeders = nodes->getSeederNodes();
    for (auto it = seeders.begin(); it != seeders.end(); ++it) {
        MemberDescriptor* md = it.value() ? it.value()->getMemberDescriptor() : nullptr;
        if (md) out.push_back(md->getMemberId());
    }
    return out;
}

Core::IndexDef* SpaceHost::getKeyIndexDef() const { return m_fullSpaceDef ? m_fullSpaceDef->getKeyDef() : nullptr; }

int32_t SpaceHost::getMinReplicaCount() const {
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    return nodes ? nodes->getMinReplicaCount() : 0;
}

uint32_t SpaceHost::getSeederState() const {
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    return nodes ? static_cast<uint32_t>(nodes->getSeederState()) : 0;
}

Core::StringValue SpaceHost::getLocalMemberName() const {
    MemberDescriptor* local = getLocalMember();
    return local ? local->getMemberName() : Core::StringValue();
}
