#include "common/gmp/SpaceGroup.h"

SpaceGroup::SpaceGroup(const Core::StringValue& spaceName)
    : m_spaceName(spaceName),
      m_viewNum(0),
      m_viewState(view_synched),
      m_seederState(seeder_state_none),
      m_spaceMembers(new Core::TreeSet()) {}

SpaceGroup::~SpaceGroup() = default;
