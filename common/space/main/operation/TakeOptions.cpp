#include "common/space/main/operation/TakeOptions.h"

#include "common/space/main/operation/SpaceOptions.h"

TakeOptions::TakeOptions()
    : m_lockWait(UNSET),
      m_logNum(0),
      m_doLock(false),
      m_doUnlock(false),
      m_doForget(false),
      m_isRouted(false),
      m_hasLogNum(false) {}

TakeOptions::~TakeOptions() = default;

Core::Ref<Core::Exception> TakeOptions::updateDefaults(const Core::StringValue& spaceName, FullSpaceDef* def) {
    SpaceDef* space = def ? def->getSpaceDef() : nullptr;
    if (space && m_lockWait == UNSET) m_lockWait = space->getLockWait();
    Core::Ref<Core::Exception> error = SpaceOptions::validateFilter(m_filterTree, spaceName, m_filter, def);
    if (error) error->trace("SpaceOptions", __LINE__, "updateDefaults");
    return error;
}
