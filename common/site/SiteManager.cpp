#include "common/site/SiteManager.h"

#include "common/metaspace/Metaspace.h"
#include "core/system/SysLogger.h"
#include "core/system/System.h"

SiteManager::~SiteManager() = default;

Core::Ref<Core::Exception> SiteManager::updateAllFailed() {
    ++m_allFailed;
    return nullptr;
}

Core::Ref<Core::Exception> SiteManager::initialize(Metaspace* metaspace, Core::Map*) {
    m_name = (metaspace ? metaspace->getName() : Core::StringValue()) + Core::StringValue(".$site_manager");
    if (Core::SysLogger* logger = Core::System::instance()->getSysLogger()) logger->addModule(m_name);
    return nullptr;
}

Core::Ref<Core::Exception> SiteManager::start() {
    m_started.store(true);
    return nullptr;
}
