#include "common/space/main/message/InvokeReq.h"

#include "common/space/main/SpaceErrors.h"
#include "core/collection/HashMap.h"

const Core::Type InvokeReq::TYPE("InvokeReq");
const Core::TClass<InvokeReq> InvokeReq::CLASS(InvokeReq::TYPE);

using namespace MessageItems;

const MessageItem<InvokeReq> InvokeReq::ITEMS[] = {
    objectAs<&InvokeReq::m_context, Core::HashMap, OPTIONAL>(),
    textIfPresent<&InvokeReq::m_invocable>(),
    textIfPresent<&InvokeReq::m_spaceName>(),
};

InvokeReq::InvokeReq() : m_space(nullptr) {}

InvokeReq::InvokeReq(Core::ResourceId* requestId, Core::Tuple* keyTuple, uint64_t digest, Core::Map* context,
                     const Core::StringValue& invocable, const Core::StringValue& spaceName)
    : SpaceReq(requestId, keyTuple, digest),
      m_space(nullptr),
      m_context(Core::Ref<Core::Map>::share(context)),
      m_invocable(invocable),
      m_spaceName(spaceName) {}

InvokeReq::~InvokeReq() = default;

void InvokeReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t InvokeReq::deserialize(Core::Decoder& decoder) { return readNested<SpaceReq>(decoder, *this, ITEMS); }

Core::Ref<Core::Exception> InvokeReq::accept(SpaceReqVisitor*) {
    return Core::Ref<Core::Exception>(new Core::Exception(
        SpaceErrors::BAD_REQUEST, "InvokeReq should not be processed directly", XQ_FILE, __LINE__, "accept"));
}
