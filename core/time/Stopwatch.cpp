#include "core/time/Stopwatch.h"

#include <ostream>

namespace Core {

Stopwatch::Stopwatch() : m_clock(new Clock()), m_start(0), m_stop(0), m_running(false) {}

Stopwatch::~Stopwatch() = default;

void Stopwatch::start() {
    m_start = m_clock->getTime();
    m_stop = m_start;
    m_running = true;
}

void Stopwatch::stop() {
    if (!m_running) return;
    m_stop = m_clock->getTime();
    m_running = false;
}

int64_t Stopwatch::getElapsedTime() const {
    return (m_running ? m_clock->getTime() : m_stop) - m_start;
}

void Stopwatch::streamOut(std::ostream& out, Format, int indent) const {
    writeIndent(out, indent);
    out << "<elased_time> " << (m_stop - m_start) << " </elased_time>";
}

}  // namespace Core
