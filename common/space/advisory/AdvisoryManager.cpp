#include "common/space/advisory/AdvisoryManager.h"

#include "common/gmp/Gmp.h"
#include "core/system/SysLogger.h"
#include "core/system/System.h"

AdvisoryManager::AdvisoryManager() : m_level(DEFAULT_LEVEL) {}

AdvisoryManager::~AdvisoryManager() = default;

Core::Ref<Core::Exception> AdvisoryManager::initialize(Metaspace* /*metaspace*/, Gmp* gmp,
                                                       Core::Dispatcher* /*dispatcher*/,
                                                       Core::Map* /*config*/) {
    m_name = (gmp ? gmp->getMetaspaceName() : Core::StringValue()) +
             Core::StringValue(".$advisory.manager");
    if (Core::SysLogger* logger = Core::System::instance()->getSysLogger()) logger->addModule(m_name);
    return nullptr;
}
