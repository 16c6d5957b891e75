#pragma once

#include "common/metaspace/MemberSpaces.h"
#include "common/metaspace/MetaspaceServices.h"
#include "common/metaspace/SiteSpaces.h"

class Gmp;
class ResourceIdFactory;
class SpaceManager;
namespace Core {
class SecurityProvider;
}

// What the metaspace's look-ups, site hooks and transactions reach of the
// space manager's system spaces, the identifier factory and the security
// provider. Of the system spaces only the local site definition exists yet:
// every other space reads as not held, so its callers answer "not connected
// to metaspace (...)".
class SystemSpaceAccess : public MemberSpaces, public SiteSpaces, public MetaspaceServices {
public:
    SystemSpaceAccess(SpaceManager* spaceManager, ResourceIdFactory* ids, Gmp* gmp);

    void setSecurityProvider(Core::SecurityProvider* provider) { m_provider = provider; }
    void setGmp(Gmp* gmp) { m_gmp = gmp; }

    // MemberSpaces
    bool holds(MemberSpaces::SystemSpace space) const override;
    Core::Ref<Core::Exception> getMember(Core::Ref<MemberDescriptor>& member,
                                         const Core::MemberId& id) override;
    Core::Ref<Core::Exception> getSpaceMember(Core::Ref<SpaceMemberDescriptor>& member,
                                              const Core::StringValue& spaceName,
                                              const Core::MemberId& id) override;
    Core::Ref<Core::Exception> getRemoteMemberName(Core::StringValue& name,
                                                   const Core::MemberId& id) override;
    Core::Ref<Core::Exception> getRemoteContext(Core::Ref<Core::Blob>& context,
                                                const Core::MemberId& id) override;
    Core::Ref<Core::Exception> remoteClientExists(bool& exists, const Core::MemberId& id) override;
    Core::Ref<Core::Exception> queryFirst(MemberSpaces::SystemSpace space,
                                          const Core::StringValue& filter, int32_t instance,
                                          const Core::StringValue& field, Core::StringValue& value,
                                          bool& found) override;
    Core::Ref<Core::Exception> browseSpaceNames(const Core::StringValue& filter,
                                                Core::Ref<Core::StringList>& names) override;
    Core::Ref<Core::Exception> getTupleSize(Core::Ref<Core::Map>& sizes, Core::Map* options) override;

    // SiteSpaces: "$site_def_space" holds the local site only.
    bool holds(SiteSpaces::SystemSpace space) const override;
    Core::Ref<Core::Exception> getSiteDef(Core::Ref<SiteDef>& def,
                                          const Core::StringValue& alias) override;
    Core::Ref<Core::Exception> takeSiteDef(Core::Ref<SiteDef>& def,
                                           const Core::StringValue& alias) override;
    Core::Ref<Core::Exception> putNewSiteDef(SiteDef* def) override;
    Core::Ref<Core::Exception> siteDefFromStored(Core::Ref<SiteDef>& def, Core::Object* stored) override;
    Core::Ref<Core::Exception> alterLocalSiteDef(SiteDef* def) override;
    Core::Ref<Core::Exception> getSiteNames(Core::Ref<Core::StringList>& names) override;
    Core::Ref<Core::Exception> putNewSiteState(const Core::StringValue& siteName, bool synced,
                                               bool suspended) override;
    Core::Ref<Core::Exception> takeSiteState(const Core::StringValue& siteName) override;
    Core::Ref<Core::Exception> updateSynced(const Core::StringValue& siteName, bool synced) override;
    Core::Ref<Core::Exception> updateSuspended(const Core::StringValue& siteName,
                                               bool suspended) override;
    Core::Ref<Core::Exception> attachRouter(Core::Object* router) override;
    Core::Ref<Core::Exception> initializeReceiver(Core::Object* receiver) override;

    // MetaspaceServices
    bool holds(MetaspaceServices::SystemSpace space) const override;
    Core::Ref<SiteDef> getLocalSiteDef() const override;
    Core::Ref<Core::Exception> checkTransactAccess() override;
    Core::Ref<Core::Exception> createTransactionId(Core::Ref<Core::ResourceId>& id,
                                                   uint64_t number) override;
    Core::Ref<Core::Exception> createTransaction(Core::ResourceId* id) override;
    Core::Ref<Core::Exception> commitTransaction(Core::ResourceId* id, long timeout) override;
    Core::Ref<Core::Exception> rollbackTransaction(Core::ResourceId* id, long timeout) override;
    Core::Ref<Core::Exception> getLocalTransactions(
        Core::TVector<Core::Ref<Transaction> >& records) override;
    Core::Ref<Core::Exception> putTransactionLog(Context* context, bool routed) override;
    bool isManager() const override;
    void removeRemoteClientRecords(const Core::MemberId& memberId) override;

private:
    SpaceManager* m_spaceManager;
    ResourceIdFactory* m_ids;
    Gmp* m_gmp;
    Core::SecurityProvider* m_provider;
};
