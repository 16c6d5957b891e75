#include "common/space/persister/PersisterSpaceActor.h"

#include "common/space/persister/Persister.h"
#include "common/space/persister/PersisterSpace.h"
#include "core/lang/String.h"

namespace {

Persister* persisterOf(Core::Map* map) {
    const Core::Value* value = map ? map->getValue(Core::Value("persister")) : nullptr;
    return value ? dynamic_cast<Persister*>(value->getObject()) : nullptr;
}

}  // namespace

PersisterSpaceActor::PersisterSpaceActor(PersisterSpace* space) : m_persisterSpace(space) {}

PersisterSpaceActor::~PersisterSpaceActor() = default;

Core::Ref<Core::Exception> PersisterSpaceActor::processMap(Core::Map* map, Core::Connection* connection) {
    const Core::Value* nameValue = map ? map->getValue(Core::Value("name")) : nullptr;
    const Core::String* name = nameValue ? nameValue->getString() : nullptr;
    const std::string text = name ? name->c_str() : "";
    if (text == "space.set_persister") return setPersister(map);
    if (text == "space.clear_persister") return clearPersister(map);
    return SpaceActor::processMap(map, connection);
}

Core::Ref<Core::Exception> PersisterSpaceActor::setPersister(Core::Map* map) {
    Core::Ref<Core::Exception> outcome = m_persisterSpace->attachPersister(persisterOf(map));
    XQ_RETURN_IF_ERROR(answerHandler(map, "space.set_persister_reply", outcome.get()));
    return nullptr;
}

Core::Ref<Core::Exception> PersisterSpaceActor::clearPersister(Core::Map* map) {
    Core::Ref<Core::Exception> outcome = m_persisterSpace->detachPersister(persisterOf(map));
    XQ_RETURN_IF_ERROR(answerHandler(map, "space.clear_persister_reply", outcome.get()));
    return nullptr;
}
