#pragma once

#include <atomic>
#include <iosfwd>
#include <memory>

#include "core/collection/Map.h"
#include "core/collection/StringList.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/model/WorkerPool.h"

class Metaspace;
class SpaceManager;

// Recovers shared-nothing spaces from their data stores: issues one
// recovery per space to recovery workers and waits for them unless asked
// not to.
class RecoveryManager : public Core::Object {
public:
    RecoveryManager();
    ~RecoveryManager() override;

    // Names the manager after the metaspace with ".recovery" (its log
    // module and the stem of its workers' names) and makes its pool.
    Core::Ref<Core::Exception> initialize(Metaspace* metaspace);
    // The space manager whose spaces are recovered; taken from the
    // metaspace when there is one.
    void setSpaceManager(SpaceManager* manager) { m_spaceManager = manager; }

    // Every shared-nothing space held in "$spacedef_space", on threadCount
    // workers (one when 0 or less).
    Core::Ref<Core::Exception> recover(int policy, bool keepFiles, int quorumSize, int threadCount,
                                       bool recoveryAsync);
    Core::Ref<Core::Exception> recoverSpace(const Core::StringValue& name, int policy, bool keepFiles,
                                            int quorumSize, bool recoveryAsync);
    // Issues the recovery on the calling thread without waiting.
    Core::Ref<Core::Exception> recoverSpaceAsync(const Core::StringValue& name, int policy, bool keepFiles,
                                                 int quorumSize);
    // The shared-nothing spaces' names, and a result map with a null value
    // for each.
    Core::Ref<Core::Exception> getSpaces(Core::StringList* names, Core::Map* results);
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    const Core::StringValue& getName() const { return m_name; }
    Core::WorkerPool* getPool() const { return m_pool.get(); }

private:
    Core::Ref<Core::Exception> checkSpace(const Core::StringValue& name) const;
    Core::Ref<Core::Map> request(const Core::StringValue& space, int policy, bool keepFiles, int quorumSize,
                                 bool waitForReady, bool async, Core::Map* results) const;
    Core::Ref<Core::Exception> addWorker(Core::WorkerPool* pool, int index);

    Core::StringValue m_name;
    Metaspace* m_metaspace = nullptr;
    SpaceManager* m_spaceManager = nullptr;
    Core::Ref<Core::WorkerPool> m_pool;
    // Ends the waits of workers still recovering when the manager goes.
    std::shared_ptr<std::atomic<bool>> m_cancel{std::make_shared<std::atomic<bool>>(false)};
};
