#include "common/gmp/Gmp.h"

#include "common/gmp/ConnectionManager.h"
#include "common/gmp/DiscoveryManager.h"
#include "common/gmp/GmpActor.h"
#include "common/gmp/GmpMessageFactory.h"
#include "common/gmp/MemberManager.h"
#include "common/gmp/SpaceProcessor.h"
#include "common/gmp/metaspace/Group.h"

Gmp::Gmp(const Core::StringValue& metaspaceName)
    : m_metaspaceName(metaspaceName), m_name(metaspaceName + Core::StringValue(".$gmp")) {
    m_actor = new GmpActor(m_name);
    m_factory.reset(new GmpMessageFactory());
    m_memberManager.reset(new MemberManager(this));
    m_actor->setMemberManager(m_memberManager.get());
    m_spaceProcessor.reset(new SpaceProcessor());
    m_discoveryManager.reset(new DiscoveryManager());
    m_connectionManager.reset(new ConnectionManager());
}

Gmp::~Gmp() {
    stop();
    // The group (held by the factory and the member manager) closes its
    // members when it goes; the actor they post to outlives it.
    m_discoveryManager.reset();
    m_connectionManager.reset();
    m_factory.reset();
    m_memberManager.reset();
    m_spaceProcessor.reset();
    m_actor->setMemberManager(nullptr);
}

void Gmp::init(Core::Map* configuration) {
    m_factory->init(m_name, m_memberManager->getGroup(), m_spaceProcessor->getSpaceGroups());
    m_connectionManager->init(configuration);
    m_discoveryManager->init(this);
}

void Gmp::stop() {
    if (m_actor->getState() == Core::Actor::STARTED) m_actor->stop();
}
