#include "common/site/SiteManager.h"

SiteManager::~SiteManager() = default;

Core::Ref<Core::Exception> SiteManager::updateAllFailed() {
    ++m_allFailed;
    return nullptr;
}
