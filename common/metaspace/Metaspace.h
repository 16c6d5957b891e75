#pragma once

#include <atomic>
#include <memory>
#include <ostream>

#include "common/admin/server/AdminListener.h"
#include "common/gmp/Gmp.h"
#include "common/metaspace/ContextManager.h"
#include "common/metaspace/InvocationResults.h"
#include "common/metaspace/MemberLookups.h"
#include "common/metaspace/MetaspaceActor.h"
#include "common/metaspace/MetaspaceProcessor.h"
#include "common/metaspace/MetaspaceTransactions.h"
#include "common/metaspace/MetaspaceWorkerPool.h"
#include "common/metaspace/SiteHooks.h"
#include "common/metaspace/SystemSpaceAccess.h"
#include "common/remote/ProxyActor.h"
#include "common/remote/RemoteClientManager.h"
#include "common/site/SiteDef.h"
#include "common/space/ResourceIdFactory.h"
#include "common/space/SpaceManager.h"
#include "common/space/advisory/AdvisoryManager.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/MemberDescriptor.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceMemberDef.h"
#include "core/collection/Map.h"
#include "core/collection/StringList.h"
#include "core/concurrency/Mutex.h"
#include "core/lang/Blob.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/model/ObjectHandler.h"
#include "core/security/controller/SecurityProvider.h"
#include "core/security/cred/Subject.h"
#include "core/services/basic/MemberId.h"
#include "core/services/basic/ResourceId.h"
#include "core/services/transport/base/Dispatcher.h"
#include "core/services/transport/base/Server.h"
#include "core/services/transport/base/Transport.h"

class LocalMember;

// One connected metaspace as the application, the interfaces and the admin
// commands hold it. The registry creates, initialises and publishes it;
// join makes the process a member and leave takes it out again. Every
// metaspace-wide step that touches the membership or the spaces is posted
// as a request to the metaspace's actor, and the calling thread waits for
// the answer: a waiting operation must therefore never run on the metaspace
// actor's or the membership actor's thread.
class Metaspace : public Core::Object {
public:
    static const Core::Type TYPE;

    // Builds every component; nothing is started or attached.
    Metaspace();
    // Releases the components; stops nothing (leave and stop do that).
    ~Metaspace() override;
    Metaspace(const Metaspace&) = delete;
    Metaspace& operator=(const Metaspace&) = delete;

    const Core::Type& getCommonType() const override { return TYPE; }
    // The dump of the admin commands; secret configuration values show as
    // "*****".
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // ---- Life cycle ----
    // Sets up the membership front, the actors, the managers, the worker
    // pool, the admin listener, the proxy and, with a remote listen URL, the
    // remote clients' listen server, then starts the metaspace actor. The
    // first failure is returned; the caller then stops the metaspace.
    Core::Ref<Core::Exception> initialize(const Core::StringValue& name, Core::Transport* mcTransport,
                                          Core::Transport* ucTransport, Core::Map* config);
    // Stops the running components; never fails, fine in any state.
    void stop();
    bool isStopped() const { return m_stopped.load(); }

    // Letters, digits, "-" and "_", not beginning with "$" or "_".
    static bool isValidName(const Core::StringValue& name);

    // ---- Accessors ----
    const Core::StringValue& getName() const { return m_name; }
    const Core::StringValue& getLogModule() const { return m_logModule; }
    const Core::StringValue& getSiteName() const { return m_siteName; }
    Core::SecurityProvider* getSecurityProvider() const { return m_securityProvider.get(); }
    Core::Map* getConfig() const { return m_config.get(); }
    Core::Transport* getUcTransport() const { return m_ucTransport.get(); }
    Core::Transport* getMcTransport() const { return m_mcTransport.get(); }
    bool isPersistenceProtected() const;
    bool isMemoryProtected() const;
    Gmp* getGmp() const { return m_gmp.get(); }
    Core::Dispatcher* getDispatcher() const { return m_dispatcher.get(); }
    // What the remote clients' listen server hands its connections to: the
    // proxy's receivers and nothing else.
    Core::Dispatcher* getRemoteDispatcher() const { return m_remoteDispatcher.get(); }
    Core::Server* getServer() const { return m_server.get(); }
    MetaspaceActor* getMetaspaceActor() const { return m_metaspaceActor.get(); }
    ContextManager* getContextManager() const { return m_contextManager.get(); }
    SpaceManager* getSpaceManager() const { return m_spaceManager.get(); }
    AdvisoryManager* getAdvisoryManager() const { return m_advisoryManager.get(); }
    RemoteClientManager* getRemoteClientManager() const { return m_remoteClientManager.get(); }
    MetaspaceWorkerPool* getWorkerPool() const { return m_workerPool.get(); }
    ResourceIdFactory* getResourceIdFactory() const { return m_resourceIdFactory.get(); }
    AdminListener* getAdminListener() const { return m_adminListener.get(); }
    ProxyActor* getProxyActor() const { return m_proxyActor.get(); }

    Core::StringValue getMemberName() const;
    Core::StringValue getListenUrl() const;
    Core::StringValue getUnicastUrl() const;
    Core::StringValue getDiscoveryUrl() const;
    Core::StringValue getMulticastUrl() const;
    Core::StringValue getRemoteDiscoveryUrl() const;
    Core::StringValue getRemoteListenUrl() const;
    Core::StringValue getRouterListenUrl() const;
    Core::StringValue getAutojoinRole() const;
    bool isSystemSeeder() const;
    bool isSystemSiteRouter() const;
    bool isAutojoin() const;

    // The spaces this member's space manager created and still uses;
    // changed atomically, each returns the new count.
    int64_t incrementUseCount() { return m_useCount.fetch_add(1) + 1; }
    int64_t decrementUseCount() { return m_useCount.fetch_sub(1) - 1; }
    int64_t getUseCount() const { return m_useCount.load(); }

    // The one-line summary the join logs; a null site reads as not routed.
    Core::StringValue connectInfo(SiteDef* localSiteDef) const;

    // ---- Member look-ups ----
    virtual LocalMember* getLocalMember() const;
    virtual Core::Ref<Core::Exception> getManagementRole(int& role, const Core::MemberId& id);
    virtual Core::Ref<Core::Exception> getMemberContext(Core::Ref<Core::Blob>& context,
                                                        const Core::MemberId& id);
    virtual Core::Ref<Core::Exception> getMemberName(Core::StringValue& name, const Core::MemberId& id);
    virtual Core::Ref<Core::Exception> getRemoteMemberName(Core::StringValue& name,
                                                           const Core::MemberId& id);
    virtual Core::Ref<Core::Exception> getMemberId(Core::MemberId& id, const Core::StringValue& nameOrId);
    virtual Core::Ref<Core::Exception> getDistributionRole(int& role, const Core::StringValue& spaceName,
                                                           const Core::MemberId& id);

    // ---- Joining and leaving ----
    // A failed join stops everything the metaspace runs before it returns;
    // a leave after it has nothing left to do.
    virtual Core::Ref<Core::Exception> join();
    virtual Core::Ref<Core::Exception> leave();
    virtual Core::Ref<Core::Exception> suspend();
    virtual Core::Ref<Core::Exception> resume();
    virtual Core::Ref<Core::Exception> recover(int recoveryPolicy, bool keepFiles, int quorumSize,
                                               int threadCount, bool recoveryAsync);

    // ---- Space operations ----
    virtual Core::Ref<Core::Exception> cleanupDatastore(Core::Ref<Core::Map>& results,
                                                        const Core::StringValue& spaceName);
    virtual Core::Ref<Core::Exception> defineSpace(FullSpaceDef* def, Core::Subject* subject);
    virtual Core::Ref<Core::Exception> alterSpace(FullSpaceDef* def);
    virtual Core::Ref<Core::Exception> createSpace(Core::Ref<Space>& space, const Core::StringValue& name,
                                                   SpaceMemberDef* memberDef, bool wait);
    virtual Core::Ref<Core::Exception> destroySpace(Space* space, SpaceMemberDef::DistributionRole role,
                                                    bool forceLeave);
    virtual Core::Ref<Core::Exception> dropSpace(const Core::StringValue& name, bool doClientCheck);
    virtual Core::Ref<Core::Exception> removeSpace(Space* space);
    virtual Core::Ref<Core::Exception> recoverSpace(const Core::StringValue& name, int recoveryPolicy,
                                                    bool keepFiles, int quorumSize, bool recoveryAsync);
    virtual Core::Ref<Core::Exception> resumeSpace(const Core::StringValue& name);
    virtual Core::Ref<Core::Exception> resetSpace(const Core::StringValue& name);
    virtual Core::Ref<Core::Exception> suspendPersistence(Core::Ref<Core::Map>& results,
                                                          const Core::StringValue& spaceName);
    virtual Core::Ref<Core::Exception> resumePersistence(Core::Ref<Core::Map>& results,
                                                         const Core::StringValue& spaceName);

    // ---- Transactions ----
    virtual Core::ResourceId* getTransactionId() const;
    virtual Core::Ref<Core::Exception> createTransaction();
    virtual Core::Ref<Core::Exception> commitTransaction();
    virtual Core::Ref<Core::Exception> rollbackTransaction();

    // ---- Single steps of joining and leaving ----
    Core::Ref<Core::Exception> joinMetaspace();
    Core::Ref<Core::Exception> leaveMetaspace();
    // wait false: post and return (the membership protocol's rejoin).
    Core::Ref<Core::Exception> joinSystemSpaces(bool wait);
    Core::Ref<Core::Exception> leaveSpaces();
    // Posts the reset of every space; the handler hears "gmp.continue_reset"
    // when it is done.
    Core::Ref<Core::Exception> leaveSpaces(Core::ObjectHandler* handler, MemberDescriptor* managerDescriptor);
    Core::Ref<Core::Exception> clusterInfo(Core::Ref<Core::Map>& info);
    Core::Ref<Core::Exception> clusterResume();
    // Posts and returns; nobody learns the outcome.
    Core::Ref<Core::Exception> autoJoinSpace(const Core::StringValue& name);

    // ---- Saved invocation results ----
    bool isHandled(Core::ResourceId* requestId, Core::Ref<Core::Object>& result);
    void saveResult(Core::ResourceId* requestId, Core::Object* result);
    void expireResult();

    // ---- Transactions left behind ----
    void cleanupTransactions(const Core::MemberId& memberId);
    void onMemberLeave(const Core::MemberId& memberId);
    void onRemoteMemberLeave(const Core::MemberId& memberId);

    // ---- Look-ups over the system spaces ----
    Core::Ref<Core::Exception> getTupleSize(Core::Ref<Core::Map>& sizes, Core::Map* options);
    Core::Ref<Core::Exception> getUserSpaceNames(Core::Ref<Core::StringList>& names,
                                                 const Core::StringValue& pattern) const;
    // Queues an admin request ("admin.log", "admin.actor") on the metaspace's
    // actor with this metaspace under "metaspace"; does not wait.
    Core::Ref<Core::Exception> requestAdminInfo(AdminRequest* request);

    // ---- Sites ----
    Core::Ref<Core::Exception> getSiteDef(Core::Ref<SiteDef>& def, const Core::StringValue& alias);
    Core::Ref<Core::Exception> getLocalSiteDef(Core::Ref<SiteDef>& def);
    Core::Ref<Core::Exception> getSiteNames(Core::Ref<Core::StringList>& names);
    Core::Ref<Core::Exception> addRemoteSite(SiteDef* def, bool suspended);
    Core::Ref<Core::Exception> removeRemoteSite(const Core::StringValue& name);
    Core::Ref<Core::Exception> alterSite(SiteDef* def);
    Core::Ref<Core::Exception> setSiteRouter(Core::Object* router);
    Core::Ref<Core::Exception> setSiteReceiver(Core::Object* receiver);

private:
    Core::StringValue configText(const char* key) const;
    bool configBool(const char* key) const;
    // Posts a request map to the actor; the request comes back in request.
    Core::Ref<Core::Exception> post(Core::Ref<MetaspaceRequest>& request, Core::Map* map);
    // Posts, waits and hands back the response.
    Core::Ref<Core::Exception> call(Core::Ref<Core::Object>& response, Core::Map* map);
    // What call's response means for an operation that succeeds with none.
    static Core::Ref<Core::Exception> outcome(const Core::Ref<Core::Object>& response);
    // A request map of the given name.
    static Core::Ref<Core::Map> request(const char* name);
    // The persistence and data-store requests.
    Core::Ref<Core::Exception> persistence(const char* name, Core::Ref<Core::Map>& results,
                                           const Core::StringValue& spaceName);
    // A failed join: undo what the join and the metaspace started.
    void abandonJoin(bool joinedMembership);

    Core::StringValue m_logModule;
    Core::StringValue m_name;
    Core::StringValue m_siteName;
    Core::Ref<MetaspaceActor> m_metaspaceActor;
    Core::Ref<ContextManager> m_contextManager;
    Core::Ref<SpaceManager> m_spaceManager;
    Core::Ref<AdvisoryManager> m_advisoryManager;
    Core::Ref<MetaspaceWorkerPool> m_workerPool;
    Core::Ref<ResourceIdFactory> m_resourceIdFactory;
    Core::Ref<Gmp> m_gmp;
    Core::Ref<LocalMember> m_localMember;
    Core::Ref<Core::Transport> m_mcTransport;
    Core::Ref<Core::Transport> m_ucTransport;
    Core::Ref<Core::Dispatcher> m_dispatcher;
    Core::Ref<Core::Object> m_controller;
    Core::Ref<Core::SecurityProvider> m_securityProvider;
    Core::Ref<Core::Map> m_config;
    Core::Ref<Core::Mutex> m_joinLock;
    Core::Ref<AdminListener> m_adminListener;
    Core::Ref<RemoteClientManager> m_remoteClientManager;
    InvocationResults m_results;
    Core::Ref<Core::Server> m_server;
    Core::Ref<Core::Dispatcher> m_remoteDispatcher;
    Core::Ref<ProxyActor> m_proxyActor;
    bool m_siteRouterStarted;
    std::atomic<bool> m_stopped;
    std::atomic<int64_t> m_useCount{0};
    // The operations that live in their own classes, over the components
    // above.
    MetaspaceProcessor m_processor;
    std::unique_ptr<SystemSpaceAccess> m_spaces;
    std::unique_ptr<MemberLookups> m_lookups;
    std::unique_ptr<SiteHooks> m_siteHooks;
    std::unique_ptr<MetaspaceTransactions> m_transactions;
};
