// What the system spaces' listeners hand the space manager: automatic joins
// of newly defined spaces and alterations of the spaces this member holds.
#include "common/space/SpaceManager.h"

#include "common/metaspace/Metaspace.h"
#include "common/space/main/SpaceDef.h"
#include "core/lang/CoreErrors.h"

Core::Ref<Core::Exception> SpaceManager::autoJoinDefinedSpace(const Core::StringValue& name) {
    if (!m_isAutojoin || Space::isSystemSpaceName(name)) return nullptr;
    // Joins run one after the other on the metaspace actor; a join made
    // here beside them could register the same space twice.
    if (m_metaspace && m_metaspace->getSpaceManager() == this) {
        XQ_RETURN_IF_ERROR(m_metaspace->autoJoinSpace(name));
        return nullptr;
    }
    XQ_RETURN_IF_ERROR(autoJoinSpace(name));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::alterJoinedSpace(FullSpaceDef* def) {
    SpaceDef* spaceDef = def ? def->getSpaceDef() : nullptr;
    if (!spaceDef) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space definition");
    Core::Ref<Space> space = getSpace(spaceDef->getSpaceName());
    if (!space) return nullptr;
    XQ_RETURN_IF_ERROR(space->alterSpace(def));
    return nullptr;
}
