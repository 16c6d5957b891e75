#include "common/space/main/message/LoadReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type LoadReq::TYPE("LoadReq");
const Core::TClass<LoadReq> LoadReq::CLASS(LoadReq::TYPE);

using namespace MessageItems;

const MessageItem<LoadReq> LoadReq::ITEMS[] = {
    object<&LoadReq::m_entryList, OPTIONAL>(),
    scalar<&LoadReq::m_doLoad>(),
};

LoadReq::LoadReq() : m_doLoad(false) {}

LoadReq::LoadReq(Core::ResourceId* requestId, EntryList* entryList)
    : SpaceReq(requestId, nullptr, 0), m_entryList(Core::Ref<EntryList>::share(entryList)), m_doLoad(false) {}

LoadReq::~LoadReq() = default;

void LoadReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t LoadReq::deserialize(Core::Decoder& decoder) { return readNested<SpaceReq>(decoder, *this, ITEMS); }

void LoadReq::setTupleDef(Core::TupleDef* def) {
    SpaceReq::setTupleDef(def);
    if (m_entryList) m_entryList->setTupleDef(def);
}

Core::Ref<Core::Exception> LoadReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
