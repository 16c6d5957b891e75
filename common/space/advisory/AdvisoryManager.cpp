#include "common/space/advisory/AdvisoryManager.h"

#include "common/gmp/Gmp.h"
#include "common/space/advisory/AdvisorySpace.h"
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

void AdvisoryManager::setAdvisorySpace(AdvisorySpace* space) {
    m_advisorySpace = Core::Ref<Core::Object>::share(space);
}

AdvisorySpace* AdvisoryManager::getAdvisorySpace() const {
    return dynamic_cast<AdvisorySpace*>(m_advisorySpace.get());
}
