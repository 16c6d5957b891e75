#include "core/model/HandOver.h"

namespace Core {

HandOver::HandOver(ObjectHandler* handler, Object* object, int32_t priority)
    : m_handler(Ref<ObjectHandler>::share(handler)), m_object(Ref<Object>::share(object)), m_priority(priority) {}

HandOver::~HandOver() = default;

void HandOver::deliver() {
    if (m_handler) (void)m_handler->handleObject(m_object.get(), m_priority);
}

}  // namespace Core
