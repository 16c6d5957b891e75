#include "common/space/main/message/GenericReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"
#include "core/collection/HashMap.h"

const Core::Type GenericReq::TYPE("GenericReq");
const Core::TClass<GenericReq> GenericReq::CLASS(GenericReq::TYPE);

using namespace MessageItems;

const MessageItem<GenericReq> GenericReq::ITEMS[] = {
    objectAs<&GenericReq::m_params, Core::HashMap, REQUIRED>(),
    reserved<GenericReq>(),
    object<&GenericReq::m_parentRequestId, VALUE_LAST>(),
};

GenericReq::GenericReq() : m_params(new Core::HashMap()) {}

GenericReq::GenericReq(Core::ResourceId* requestId, const GenericManyReq* parent)
    : SpaceReq(requestId, nullptr, 0) {
    if (parent) {
        m_params = Core::Ref<Core::Map>::share(parent->getParams());
        m_parentRequestId = Core::Ref<Core::ResourceId>::share(parent->getRequestId());
    }
    if (!m_params) m_params = new Core::HashMap();
}

GenericReq::~GenericReq() = default;

void GenericReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t GenericReq::deserialize(Core::Decoder& decoder) { return readNested<SpaceReq>(decoder, *this, ITEMS); }

const Core::Value& GenericReq::getMethod() const { return *m_params->getValue(Core::Value("$method")); }

Core::Ref<Core::Exception> GenericReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
