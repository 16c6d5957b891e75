#include "core/lang/Profiler.h"

#include "core/time/Clock.h"

namespace Core {

Profiler::Profiler() = default;

Profiler::~Profiler() = default;

int64_t Profiler::now() const { return Clock::getTime(); }

void Profiler::start(const StringValue& name) {
    const int64_t time = now();
    Ref<Pair>* times = m_times.find(name);
    if (times)
        (*times)->setFirst(Value(time));
    else
        m_times.insert(name, Ref<Pair>(new Pair(Value(time), Value(int32_t(0)))));
}

void Profiler::stop(const StringValue& name) {
    Ref<Pair>* times = m_times.find(name);
    if (times) (*times)->setSecond(Value(now()));
}

int64_t Profiler::getElapsedTime(const StringValue& name) const {
    const Ref<Pair>* times = m_times.find(name);
    if (!times) return 0;
    return (*times)->getSecond().getInt64() - (*times)->getFirst().getInt64();
}

void Profiler::streamOut(std::ostream&, Format, int) const {}

}  // namespace Core
