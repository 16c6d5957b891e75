#include "common/space/main/message/TimerMsg.h"

TimerMsg::TimerMsg(uint32_t kind, Core::Timer* timer) : m_timer(timer), m_kind(kind) {}

TimerMsg::~TimerMsg() = default;
