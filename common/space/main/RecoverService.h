#pragma once

#include <atomic>
#include <memory>

#include "common/space/SpaceManager.h"
#include "core/collection/Map.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/model/Worker.h"

class Metaspace;

// A recovery worker: asks "$space_state" to recover one space and waits
// for it, one request at a time, on a thread of its own from a pool.
class RecoverService : public Core::Worker {
public:
    RecoverService();
    ~RecoverService() override;

    // Names the worker (its log module) and takes the metaspace's space
    // manager; never fails.
    Core::Ref<Core::Exception> initialize(Metaspace* metaspace, const Core::StringValue& name);
    // Binds the worker to a space manager directly, for a manager without
    // a metaspace.
    void setSpaceManager(SpaceManager* manager) { m_spaceManager = manager; }
    // Set by the recovery manager when it goes: a waiting worker gives up.
    void setCancel(std::shared_ptr<std::atomic<bool>> cancel) { m_cancel = std::move(cancel); }

    void processObject(Core::Object* object) override;
    void processStop(Core::Stop* stop) override;
    // One recovery. A refused request is returned; a failed wait is put in
    // the request's result list under the space's name.
    Core::Ref<Core::Exception> processRecover(Core::Map* request);

private:
    // Not counted: the manager holds its recovery workers, which stop
    // before it goes.
    SpaceManager* m_spaceManager = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel;
};
