#include "common/space/main/message/GetAllEntryCountReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type GetAllEntryCountReq::TYPE("GetAllEntryCountReq");
const Core::TClass<GetAllEntryCountReq> GetAllEntryCountReq::CLASS(GetAllEntryCountReq::TYPE);

using namespace MessageItems;

// The text first, although declared second: the format's order.
const MessageItem<GetAllEntryCountReq> GetAllEntryCountReq::ITEMS[] = {
    scalar<&GetAllEntryCountReq::m_filter>(),
    scalar<&GetAllEntryCountReq::m_entryInstanceNum>(),
};

GetAllEntryCountReq::GetAllEntryCountReq() : m_entryInstanceNum(0) {}

GetAllEntryCountReq::~GetAllEntryCountReq() = default;

void GetAllEntryCountReq::serialize(Core::Encoder& encoder) const {
    writeNested<SpaceReq>(encoder, *this, ITEMS);
}

int32_t GetAllEntryCountReq::deserialize(Core::Decoder& decoder) {
    return readNested<SpaceReq>(decoder, *this, ITEMS);
}

Core::Ref<Core::Exception> GetAllEntryCountReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
