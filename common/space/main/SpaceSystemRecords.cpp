// A space's records in the statistics and state system spaces, made when
// the space manager joins it.
#include "common/space/main/Space.h"

#include "common/gmp/metaspace/LocalMember.h"
#include "common/metaspace/Metaspace.h"
#include "common/site/SiteDef.h"
#include "common/space/SpaceManager.h"
#include "common/space/main/MemberDescriptor.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/SpaceStateManager.h"
#include "common/space/system/SpaceStats.h"
#include "common/space/system/SpaceStatsSpace.h"
#include "core/system/Log.h"

Core::Ref<Core::Exception> Space::initializeSystemSpaces() {
    SpaceComponents* c = m_components.get();
    Metaspace* metaspace = c ? c->m_metaspace : nullptr;
    LocalMember* local = metaspace ? metaspace->getLocalMember() : nullptr;
    MemberDescriptor* descriptor = local ? local->getDescriptor() : nullptr;
    if (!descriptor) return XQ_ERROR(SpaceErrors::NOT_SPACE_MEMBER, Core::StringValue());
    SpaceManager* manager = c->m_spaceManager.get();
    if (manager) {
        Core::Ref<SiteDef> site = manager->getLocalSiteDef();
        c->m_isSiteRouted = site && site->isRouted();
    }
    SpaceStatsSpace* records = manager ? manager->getSpaceStatsSpace() : nullptr;
    if (!records) return XQ_ERROR(SpaceErrors::PEER_INVALID, "not connected to metaspace ($space_stats)");
    Core::Ref<SpaceStats> stats(new SpaceStats(m_name, descriptor->getMemberId().toString()));
    XQ_RETURN_IF_ERROR(records->putSpaceStats(stats.get()));
    setSpaceStats(stats.get());
    if (SpaceStateManager* state = c->m_stateManager) {
        Core::Ref<Core::Exception> err = state->tryInitial();
        if (err) XQ_LOG(m_logModule, Core::LogDefs::WARNING, "try initial for " << m_name << "\n" << err->toString());
    }
    return nullptr;
}
