#include "common/space/system/ClientStats.h"

#include <ostream>
#include <string>

ClientStats::ClientStats() = default;

ClientStats::~ClientStats() = default;

void ClientStats::add(Figures& f, int64_t micros, int32_t count, bool minMax) {
    int64_t per = micros / count;
    f.count += count;
    f.totalMillis += micros / 1000;
    f.remainderMicros += static_cast<int32_t>(micros % 1000);
    // A rest of exactly 1000 stays; one add carries at most once.
    if (f.remainderMicros > 1000) {
        f.remainderMicros -= 1000;
        f.totalMillis += 1;
    }
    f.avgMicros = f.count > 0 ? (f.totalMillis * 1000 + f.remainderMicros) / f.count : 0;
    if (!minMax) return;
    if (per > f.maxMicros) f.maxMicros = per;
    // 0 stands for no minimum yet, so a time of 0 never stays the minimum.
    if (f.minMicros == 0 || per < f.minMicros) f.minMicros = per;
}

void ClientStats::addClientTotalPutMicros(int64_t micros, int32_t count) {
    if (count == 0) return;
    std::lock_guard<std::mutex> guard(m_putLock);
    add(m_put, micros, count, true);
}

void ClientStats::addClientTotalTakeMicros(int64_t micros, int32_t count) {
    if (count == 0) return;
    std::lock_guard<std::mutex> guard(m_takeLock);
    add(m_take, micros, count, true);
}

void ClientStats::addClientTotalGetMicros(int64_t micros, int32_t count, bool miss) {
    if (count == 0) return;
    std::lock_guard<std::mutex> guard(m_getLock);
    add(m_get, micros, count, true);
    if (miss) add(m_miss, micros, count, false);
}

void ClientStats::reset() {
    std::lock_guard<std::mutex> put(m_putLock);
    std::lock_guard<std::mutex> get(m_getLock);
    std::lock_guard<std::mutex> take(m_takeLock);
    m_put = m_get = m_take = m_miss = Figures();
}

ClientStats::Figures ClientStats::getPut() const {
    std::lock_guard<std::mutex> guard(m_putLock);
    return m_put;
}

ClientStats::Figures ClientStats::getGet() const {
    std::lock_guard<std::mutex> guard(m_getLock);
    return m_get;
}

ClientStats::Figures ClientStats::getTake() const {
    std::lock_guard<std::mutex> guard(m_takeLock);
    return m_take;
}

ClientStats::Figures ClientStats::getMiss() const {
    std::lock_guard<std::mutex> guard(m_getLock);
    return m_miss;
}

void ClientStats::streamOut(std::ostream& out, Core::Format, int indent) const {
    std::string I(static_cast<size_t>(indent < 0 ? 0 : indent), '\t');
    Figures put = getPut(), get = getGet(), take = getTake(), miss = getMiss();
    auto line = [&](const char* name, int64_t value) {
        out << I << "\t<" << name << "> " << value << " </" << name << ">\n";
    };
    out << I << "<ClientStats>\n";
    line("client_put_count", put.count);
    line("client_get_count", get.count);
    line("client_take_count", take.count);
    line("client_miss_count", miss.count);
    line("client_total_put_millis", put.totalMillis);
    line("client_total_get_millis", get.totalMillis);
    line("client_total_take_millis", take.totalMillis);
    line("client_total_miss_millis", miss.totalMillis);
    line("client_avg_put_micros", put.avgMicros);
    line("client_min_put_micros", put.minMicros);
    line("client_max_put_micros", put.maxMicros);
    line("client_avg_get_micros", get.avgMicros);
    line("client_min_get_micros", get.minMicros);
    line("client_max_get_micros", get.maxMicros);
    line("client_avg_take_micros", take.avgMicros);
    line("client_min_take_micros", take.minMicros);
    line("client_max_take_micros", take.maxMicros);
    line("client_avg_miss_micros", miss.avgMicros);
    out << I << "</ClientStats>";
}
