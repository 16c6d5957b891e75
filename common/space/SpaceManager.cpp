#include "common/space/SpaceManager.h"

SpaceManager::SpaceManager()
    : m_spaceStateSpace(new SpaceStateSpace()), m_logPlayer(new LogPlayer()), m_logCleaner(new LogCleaner()) {}

SpaceManager::~SpaceManager() = default;
