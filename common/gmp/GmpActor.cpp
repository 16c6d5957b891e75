#include "common/gmp/GmpActor.h"

#include "core/model/PriorityQueue.h"
#include "core/system/Log.h"

GmpActor::GmpActor(const Core::StringValue& name)
    : Core::Actor(true, DEFAULT_STACK_SIZE, Core::NO_LIMIT, 3), m_name(name), m_memberManager(nullptr) {
    setModuleName(name);
    setThreadName(name);
}

GmpActor::~GmpActor() = default;

void GmpActor::processObject(Core::Object* object) {
    XQ_LOG(m_name, Core::LogDefs::FINEST, "no handler for " << (object ? object->getTypeName() : "null"));
}
