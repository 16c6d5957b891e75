#pragma once

#include "common/space/main/message/SpaceReq.h"
#include "common/space/main/message/SpaceUpdate.h"
#include "core/lang/Ref.h"

// A request that carries one applied write to the space's persister. A
// failed one comes back as an error whose object is the request.
class PersistReq : public SpaceReq {
public:
    PersistReq() = default;
    explicit PersistReq(SpaceUpdate* update) : m_update(Core::Ref<SpaceUpdate>::share(update)) {}
    ~PersistReq() override;

    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;

    SpaceUpdate* getUpdate() const { return m_update.get(); }
    void setUpdate(SpaceUpdate* update) { m_update = Core::Ref<SpaceUpdate>::share(update); }

private:
    Core::Ref<SpaceUpdate> m_update;
};
