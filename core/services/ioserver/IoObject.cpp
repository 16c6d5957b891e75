#include "core/services/ioserver/IoObject.h"

namespace Core {

InputHandler::~InputHandler() = default;

IoObject::~IoObject() = default;

Ref<Exception> IoObject::input(Blob* data) {
    InputHandler* handler = m_inputHandler.load();
    if (!handler) return nullptr;
    XQ_RETURN_IF_ERROR(handler->handleInput(this, data));
    return nullptr;
}

}  // namespace Core
