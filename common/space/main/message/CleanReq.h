#pragma once

#include <cstdint>

#include "common/space/main/message/SpaceReq.h"

// Tells every copy of a key that the persister stored its pending write, so
// that each copy drops the pending update and releases the key. Travels the
// key's route like a write.
class CleanReq : public SpaceReq {
public:
    enum UpdateType : int32_t {
        OTHER_UPDATE = 0,
        TAKE_UPDATE = 1,
        PUT_UPDATE = 2,
    };

    CleanReq();
    // A retried request of its own for the key of the persisted write.
    CleanReq(Core::ResourceId* requestId, Core::Tuple* keyTuple, uint64_t digest, int32_t updateType,
             Core::ResourceId* updateEntryId);
    ~CleanReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;
    bool isWriteReq() const override { return true; }

    int32_t getUpdateType() const { return m_updateType; }
    Core::ResourceId* getUpdateEntryId() const { return m_updateEntryId.get(); }

    static const Core::Type TYPE;
    static const Core::TClass<CleanReq> CLASS;

private:
    int32_t m_updateType;
    Core::Ref<Core::ResourceId> m_updateEntryId;

    static const MessageItem<CleanReq> ITEMS[];
};
