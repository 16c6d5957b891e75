#include "common/metaspace/SystemSpaceAccess.h"

#include "common/gmp/Gmp.h"
#include "common/gmp/metaspace/Group.h"
#include "common/gmp/metaspace/LocalMember.h"
#include "common/metaspace/MetaspaceErrors.h"
#include "common/metaspace/SiteHooks.h"
#include "common/space/ResourceIdFactory.h"
#include "common/space/SpaceManager.h"
#include "core/security/controller/SecurityProvider.h"

namespace {

// Reached only when a caller skipped its holds() check.
Core::Ref<Core::Exception> absent(const char* space) {
    return XQ_ERROR(MetaspaceErrors::REQ_NOT_SUPPORTED, std::string(space) + " is not available yet");
}

}  // namespace

SystemSpaceAccess::SystemSpaceAccess(SpaceManager* spaceManager, ResourceIdFactory* ids, Gmp* gmp)
    : m_spaceManager(spaceManager), m_ids(ids), m_gmp(gmp), m_provider(nullptr) {}

// ---------------------------------------------------------------- members

bool SystemSpaceAccess::holds(MemberSpaces::SystemSpace) const { return false; }

Core::Ref<Core::Exception> SystemSpaceAccess::getMember(Core::Ref<MemberDescriptor>&,
                                                        const Core::MemberId&) {
    return absent("$members");
}

Core::Ref<Core::Exception> SystemSpaceAccess::getSpaceMember(Core::Ref<SpaceMemberDescriptor>&,
                                                             const Core::StringValue&,
                                                             const Core::MemberId&) {
    return absent("$space_members");
}

Core::Ref<Core::Exception> SystemSpaceAccess::getRemoteMemberName(Core::StringValue&,
                                                                  const Core::MemberId&) {
    return absent("$remote_client");
}

Core::Ref<Core::Exception> SystemSpaceAccess::getRemoteContext(Core::Ref<Core::Blob>&,
                                                               const Core::MemberId&) {
    return absent("$remote_client");
}

Core::Ref<Core::Exception> SystemSpaceAccess::remoteClientExists(bool& exists, const Core::MemberId&) {
    exists = false;
    return absent("$remote_client");
}

Core::Ref<Core::Exception> SystemSpaceAccess::queryFirst(MemberSpaces::SystemSpace,
                                                         const Core::StringValue&, int32_t,
                                                         const Core::StringValue&,
                                                         Core::StringValue&, bool& found) {
    found = false;
    return absent("system space");
}

Core::Ref<Core::Exception> SystemSpaceAccess::browseSpaceNames(const Core::StringValue&,
                                                               Core::Ref<Core::StringList>&) {
    return absent("$spacedef_space");
}

Core::Ref<Core::Exception> SystemSpaceAccess::getTupleSize(Core::Ref<Core::Map>&, Core::Map*) {
    return absent("spaces");
}

// ---------------------------------------------------------------- sites

bool SystemSpaceAccess::holds(SiteSpaces::SystemSpace space) const {
    return space == SiteSpaces::SITE_DEFS && m_spaceManager && m_spaceManager->holdsSpaceDefs();
}

Core::Ref<Core::Exception> SystemSpaceAccess::getSiteDef(Core::Ref<SiteDef>& def,
                                                         const Core::StringValue& alias) {
    Core::Ref<SiteDef> local = m_spaceManager ? m_spaceManager->getLocalSiteDef() : Core::Ref<SiteDef>();
    if (local && (alias == SiteHooks::LOCAL_ALIAS || alias == local->getSiteAlias())) def = local;
    return nullptr;
}

Core::Ref<Core::Exception> SystemSpaceAccess::takeSiteDef(Core::Ref<SiteDef>&, const Core::StringValue&) {
    return absent("$site_def_space");
}

Core::Ref<Core::Exception> SystemSpaceAccess::putNewSiteDef(SiteDef*) { return absent("$site_def_space"); }

Core::Ref<Core::Exception> SystemSpaceAccess::siteDefFromStored(Core::Ref<SiteDef>&, Core::Object*) {
    return absent("$site_def_space");
}

Core::Ref<Core::Exception> SystemSpaceAccess::alterLocalSiteDef(SiteDef*) {
    return absent("$site_def_space");
}

Core::Ref<Core::Exception> SystemSpaceAccess::getSiteNames(Core::Ref<Core::StringList>& names) {
    names = new Core::StringList();
    Core::Ref<SiteDef> local = m_spaceManager ? m_spaceManager->getLocalSiteDef() : Core::Ref<SiteDef>();
    if (local) names->push_back(local->getSiteName());
    return nullptr;
}

Core::Ref<Core::Exception> SystemSpaceAccess::putNewSiteState(const Core::StringValue&, bool, bool) {
    return absent("$site_state");
}

Core::Ref<Core::Exception> SystemSpaceAccess::takeSiteState(const Core::StringValue&) {
    return absent("$site_state");
}

Core::Ref<Core::Exception> SystemSpaceAccess::updateSynced(const Core::StringValue&, bool) {
    return absent("$site_state");
}

Core::Ref<Core::Exception> SystemSpaceAccess::updateSuspended(const Core::StringValue&, bool) {
    return absent("$site_state");
}

Core::Ref<Core::Exception> SystemSpaceAccess::attachRouter(Core::Object*) {
    return absent("$transaction_logs");
}

Core::Ref<Core::Exception> SystemSpaceAccess::initializeReceiver(Core::Object*) {
    return absent("site receiver");
}

// ---------------------------------------------------------------- transactions

bool SystemSpaceAccess::holds(MetaspaceServices::SystemSpace) const { return false; }

Core::Ref<SiteDef> SystemSpaceAccess::getLocalSiteDef() const {
    return m_spaceManager ? m_spaceManager->getLocalSiteDef() : Core::Ref<SiteDef>();
}

Core::Ref<Core::Exception> SystemSpaceAccess::checkTransactAccess() {
    // The transact right is checked once the security policy layer is in;
    // a provider that verifies no access lists grants it.
    return nullptr;
}

Core::Ref<Core::Exception> SystemSpaceAccess::createTransactionId(Core::Ref<Core::ResourceId>& id,
                                                                  uint64_t number) {
    if (!m_ids) return XQ_ERROR(MetaspaceErrors::NO_LOCAL_NODE, "no identifier factory");
    XQ_RETURN_IF_ERROR(m_ids->createTransactionId(id, number));
    return nullptr;
}

Core::Ref<Core::Exception> SystemSpaceAccess::createTransaction(Core::ResourceId*) {
    return absent("$transactions");
}

Core::Ref<Core::Exception> SystemSpaceAccess::commitTransaction(Core::ResourceId*, long) {
    return absent("$transactions");
}

Core::Ref<Core::Exception> SystemSpaceAccess::rollbackTransaction(Core::ResourceId*, long) {
    return absent("$transactions");
}

Core::Ref<Core::Exception> SystemSpaceAccess::getLocalTransactions(
    Core::TVector<Core::Ref<Transaction> >&) {
    return absent("$transactions");
}

Core::Ref<Core::Exception> SystemSpaceAccess::putTransactionLog(Context*, bool) {
    return absent("$transaction_logs");
}

bool SystemSpaceAccess::isManager() const {
    Group* group = m_gmp ? m_gmp->getGroup() : nullptr;
    return group && group->getLocalMember() &&
           static_cast<Member*>(group->getLocalMember()) == group->getManager();
}

void SystemSpaceAccess::removeRemoteClientRecords(const Core::MemberId&) {}
