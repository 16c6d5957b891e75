#include "common/space/main/operation/PutOptions.h"

#include "common/space/main/message/MessageItem.h"
#include "common/space/main/operation/SpaceOptions.h"

namespace {
const Core::Type PUT_OPTIONS("PutOptions");
}  // namespace

PutOptions::PutOptions()
    : m_ttl(UNSET),
      m_lockWait(UNSET),
      m_logNum(0),
      m_isLoad(false),
      m_doLock(false),
      m_doUnlock(false),
      m_doForget(false),
      m_isRouted(false),
      m_hasLogNum(false),
      m_inPlace(false) {}

PutOptions::~PutOptions() = default;

void PutOptions::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(PUT_OPTIONS.getName());
    encoder.writeInt64(m_ttl);
    encoder.writeInt64(m_lockWait);
    encoder.writeBool(m_isLoad);
    encoder.writeBool(m_doLock);
    encoder.writeBool(m_doUnlock);
    encoder.writeBool(m_doForget);
    encoder.writeBool(m_isRouted);
    m_filter.serialize(encoder);
    encoder.writeEnd();
}

int32_t PutOptions::deserialize(Core::Decoder& decoder) {
    using MessageItems::readKept;
    if (MessageItems::readHeader(decoder, PUT_OPTIONS) != 0) return -1;
    if (readKept(decoder, m_ttl) != 0 || readKept(decoder, m_lockWait) != 0 || readKept(decoder, m_isLoad) != 0 ||
        readKept(decoder, m_doLock) != 0 || readKept(decoder, m_doUnlock) != 0 ||
        readKept(decoder, m_doForget) != 0 || readKept(decoder, m_isRouted) != 0)
        return -1;
    // A cut form keeps the filter it had.
    if (decoder.peekTag() != Core::TAG_END && m_filter.deserialize(decoder) != 0) return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

Core::Ref<Core::Exception> PutOptions::updateDefaults(const Core::StringValue& spaceName, FullSpaceDef* def) {
    SpaceDef* space = def ? def->getSpaceDef() : nullptr;
    if (space && m_ttl == UNSET) m_ttl = space->getTtl();
    if (space && m_lockWait == UNSET) m_lockWait = space->getLockWait();
    Core::Ref<Core::Exception> error = SpaceOptions::validateFilter(m_filterTree, spaceName, m_filter, def);
    if (error) error->trace("SpaceOptions", __LINE__, "updateDefaults");
    return error;
}
