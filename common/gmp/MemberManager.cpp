#include "common/gmp/MemberManager.h"

#include "common/gmp/Gmp.h"
#include "common/gmp/GmpDefaults.h"
#include "common/gmp/metaspace/Group.h"
#include "common/gmp/metaspace/LocalMember.h"

MemberManager::MemberManager(Gmp* gmp)
    : m_gmp(gmp),
      m_group(new Group()),
      m_localMember(new LocalMember(gmp->getGmpActor(), nullptr)),
      m_state(state_none),
      m_rxBufferSize(RX_BUFFER_SIZE),
      m_advisoryManager(nullptr),
      m_managerChanges(0) {}

MemberManager::~MemberManager() = default;

void MemberManager::initLocalMember(MemberDescriptor* md, Core::Map* configuration) {
    m_localMember->setDescriptor(md);
    m_localMember->initMemberConfig(Core::StringValue(), configuration);
}

void MemberManager::onManagerChange(Member*, Member*) { ++m_managerChanges; }
