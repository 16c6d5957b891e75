#include "common/space/main/SpaceActor.h"

#include "common/space/main/message/SpaceAck.h"
#include "common/space/main/message/SpaceNack.h"
#include "core/concurrency/Semaphore.h"
#include "core/lang/CoreErrors.h"
#include "core/model/ObjectHandler.h"

Core::Ref<Core::Exception> SpaceActor::answerHandler(Core::Map* map, const char* replyName,
                                                     Core::Exception* error) {
    if (!map) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, Core::StringValue());
    Core::Ref<Core::Object> response;
    if (error)
        response = new SpaceNack(error);
    else
        response = new SpaceAck();
    map->erase(Core::Value("response"));
    map->insert(Core::Value("response"), Core::Value(response.get()));
    map->erase(Core::Value("name"));
    map->insert(Core::Value("name"), Core::Value(replyName));
    const Core::Value* handlerValue = map->getValue(Core::Value("handler"));
    auto* handler = handlerValue ? dynamic_cast<Core::ObjectHandler*>(handlerValue->getObject()) : nullptr;
    Core::Ref<Core::Exception> err =
        handler ? handler->handleObject(map, 0) : XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no handler");
    if (!err) return nullptr;
    // The sender's actor is gone or missing: wake the sender here.
    const Core::Value* signalValue = map->getValue(Core::Value("signal"));
    if (auto* signal = signalValue ? dynamic_cast<Core::Semaphore*>(signalValue->getObject()) : nullptr) {
        Core::Ref<SpaceNack> nack(new SpaceNack(err.get()));
        map->erase(Core::Value("response"));
        map->insert(Core::Value("response"), Core::Value(nack.get()));
        signal->give();
    }
    return XQ_TRACE(err);
}
