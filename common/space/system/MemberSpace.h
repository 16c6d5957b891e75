#pragma once

#include "common/space/system/SystemSpace.h"
#include "core/collection/Tuple.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/services/basic/MemberId.h"

class MemberDescriptor;
class MemberEvent;

// "$members": this member's own registry of the metaspace's members, one
// record per member keyed by the text of its id, written from the
// membership events its own member group raises. Every write is addressed
// to the local member alone and is only queued on the space's actor, so
// the actor that hands the events on never waits for its own writes.
class MemberSpace : public SystemSpace {
public:
    Settings getSettings() const override;
    std::vector<const char*> getKeyFields() const override { return {"member_id"}; }
    // member_id (key), member_name, role, weight, context, process_id,
    // process_name.
    Core::Ref<FullSpaceDef> createDefinition() const override;
    MemberSpace();
    ~MemberSpace() override;

    using SystemSpace::initialize;
    // Also makes the space's actor hand its membership events here.
    Core::Ref<Core::Exception> initialize(Metaspace* metaspace, Gmp* gmp, Core::Dispatcher* dispatcher,
                                          Core::Map* config) override;

    // Records a member's arrival, change or departure; on the actor
    // thread. A write that cannot be queued is dropped; a departure still
    // tells the metaspace that the member left.
    virtual Core::Ref<Core::Exception> processMemberEvent(MemberEvent* event);

    Core::Ref<Core::Exception> putMember(MemberDescriptor* descriptor);
    Core::Ref<Core::Exception> updateMember(MemberDescriptor* descriptor);
    Core::Ref<Core::Exception> removeMember(MemberDescriptor* descriptor);

    // The member's record; the key tuple of a member id.
    Core::Ref<Core::Exception> toTuple(Core::Ref<Core::Tuple>& out, MemberDescriptor* descriptor) const;
    Core::Ref<Core::Exception> keyTuple(Core::Ref<Core::Tuple>& out, const Core::MemberId& id) const;

private:
    Core::Ref<Core::Exception> write(MemberDescriptor* descriptor, bool remove, const char* operation);
};
