#include "common/space/main/message/GetEntriesReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type GetEntriesReq::TYPE("GetEntriesReq");
const Core::TClass<GetEntriesReq> GetEntriesReq::CLASS(GetEntriesReq::TYPE);

using namespace MessageItems;

const MessageItem<GetEntriesReq> GetEntriesReq::ITEMS[] = {
    object<&GetEntriesReq::m_container, VALUE>(),
    scalar<&GetEntriesReq::m_filter>(),
    scalar<&GetEntriesReq::m_entryInstanceNum>(),
};

GetEntriesReq::GetEntriesReq() : m_entryInstanceNum(0) {}

GetEntriesReq::GetEntriesReq(Core::ResourceId* requestId, Core::Object* container,
                             const Core::StringValue& filter, uint32_t entryInstanceNum)
    : SpaceReq(requestId, nullptr, 0),
      m_container(Core::Ref<Core::Object>::share(container)),
      m_filter(filter.isEmpty() ? Core::StringValue::getEmptyString() : filter),
      m_entryInstanceNum(entryInstanceNum) {}

GetEntriesReq::~GetEntriesReq() = default;

void GetEntriesReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t GetEntriesReq::deserialize(Core::Decoder& decoder) {
    return readNested<SpaceReq>(decoder, *this, ITEMS);
}

Core::Ref<Core::Exception> GetEntriesReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
