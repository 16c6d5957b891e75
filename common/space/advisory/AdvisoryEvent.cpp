#include "common/space/advisory/AdvisoryEvent.h"

AdvisoryEvent::AdvisoryEvent(Core::Map* fields) : m_fields(Core::Ref<Core::Map>::share(fields)) {}

AdvisoryEvent::~AdvisoryEvent() = default;
