#include "common/space/main/message/SpaceUpdate.h"

#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/MessageItem.h"

const Core::Type SpaceUpdate::TYPE("SpaceUpdate");

SpaceUpdate::SpaceUpdate() : m_state(PERSIST) {}

SpaceUpdate::~SpaceUpdate() = default;

void SpaceUpdate::serialize(Core::Encoder& encoder) const { m_spaceName.serialize(encoder); }

int32_t SpaceUpdate::deserialize(Core::Decoder& decoder) {
    if (decoder.peekTag() == Core::TYPE_STRING) return m_spaceName.deserialize(decoder);
    if (decoder.peekTag() == Core::TAG_END) decoder.noteEnd();
    m_spaceName = Core::StringValue();
    return 0;
}

void SpaceUpdate::setTupleDef(Core::TupleDef*) {}

Core::ResourceId* SpaceUpdate::getEntryId() const { return nullptr; }

Core::Tuple* SpaceUpdate::getTuple() const { return nullptr; }

void SpaceUpdate::setStoredEntry(StoredEntry*) {}

Core::Ref<Core::Exception> SpaceUpdate::accept(SpaceUpdateVisitor*) {
    return Core::Ref<Core::Exception>(new Core::Exception(SpaceErrors::BAD_UPDATE, XQ_FILE, __LINE__, "accept"));
}

const char* SpaceUpdate::getPersistStateAsStr(int32_t state) {
    switch (state) {
        case PERSIST: return "persist";
        case PERSISTING: return "persisting";
        case PERSISTED: return "persisted";
        default: return "unknown persist state";
    }
}
