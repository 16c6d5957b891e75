#pragma once

#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/model/Worker.h"
#include "core/services/basic/MemberId.h"

class Metaspace;

// One invocation worker of a metaspace's worker pool. Running the member
// invocations it is handed comes with the requester side; until then what
// arrives is logged at FINE and dropped.
class RemoteService : public Core::Worker {
public:
    RemoteService();
    ~RemoteService() override;

    // name becomes the worker's thread name and log module.
    Core::Ref<Core::Exception> initialize(Metaspace* metaspace, const Core::StringValue& name,
                                          const Core::MemberId& localMemberId, bool isProxy);

    const Core::MemberId& getLocalMemberId() const { return m_localMemberId; }

protected:
    void processObject(Core::Object* object) override;

private:
    Core::MemberId m_localMemberId;
};
