#include "common/space/main/operation/OpContext.h"

OpContext::OpContext(Core::Object* request, int64_t position)
    : m_request(Core::Ref<Core::Object>::share(request)), m_position(position) {}

OpContext::~OpContext() = default;
