#include "common/space/main/SiteDefList.h"

#include "common/space/main/message/MessageItem.h"

const Core::Type SiteDefList::TYPE("SiteDefList");
const Core::TClass<SiteDefList> SiteDefList::CLASS(SiteDefList::TYPE);

SiteDefList::SiteDefList() = default;

SiteDefList::~SiteDefList() = default;

void SiteDefList::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    for (uint64_t i = 0; i < size(); ++i) (*this)[i]->serialize(encoder);
    encoder.writeEnd();
}

int32_t SiteDefList::deserialize(Core::Decoder& decoder) {
    if (MessageItems::readHeader(decoder, TYPE) != 0) return -1;
    while (decoder.peekTag() != Core::TAG_END) {
        Core::Ref<SiteDef> site(new SiteDef());
        if (site->deserialize(decoder) != 0) return -1;
        push_back(site);
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}
