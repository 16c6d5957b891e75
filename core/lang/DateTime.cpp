#include "core/lang/DateTime.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <ostream>
#include <string>

#include "core/algorithms/Lookup3.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

namespace Core {

const Type DateTime::TYPE("DateTime");
const TClass<DateTime> DateTime::CLASS(DateTime::TYPE);

DateTime::~DateTime() = default;

void DateTime::wipe() {
    m_year = 0;
    m_millis = 0;
    m_month = 0;
    m_day = 0;
    m_hour = 0;
    m_minute = 0;
    m_second = 0;
}

// No leap-year rule: day 29 of February passes in every year.
bool DateTime::isDateValid(int year, int month, int day) {
    if (year == UNSET && month == UNSET && day == UNSET) return true;
    if (day <= 0 || month < 0 || month > 11) return false;
    switch (month) {
        case 1: return day <= 29;
        case 3:
        case 5:
        case 8:
        case 10: return day <= 30;
        default: return day <= 31;
    }
}

// No lower bound: a single unset part passes.
bool DateTime::isTimeValid(int hour, int minute, int second) {
    if (hour == UNSET && minute == UNSET && second == UNSET) return true;
    return second <= 61 && minute <= 59 && hour <= 23;
}

Ref<Exception> DateTime::initialize() { return nullptr; }

Ref<Exception> DateTime::initialize(int year, int month, int day, int hour, int minute,
                                    int second, int millis) {
    if (!isDateValid(year, month, day)) return XQ_ERROR(CoreErrors::BAD_OBJECT, "invalid date");
    if (!isTimeValid(hour, minute, second) || millis < -1 || millis > 999)
        return XQ_ERROR(CoreErrors::BAD_OBJECT, "invalid time");
    m_year = static_cast<int16_t>(year);
    m_month = static_cast<int8_t>(month);
    m_day = static_cast<int8_t>(day);
    m_hour = static_cast<int8_t>(hour);
    m_minute = static_cast<int8_t>(minute);
    m_second = static_cast<int8_t>(second);
    m_millis = static_cast<int16_t>(millis);
    return nullptr;
}

Ref<Exception> DateTime::initialize(int year, int month, int day) {
    XQ_RETURN_IF_ERROR(initialize(year, month, day, UNSET, UNSET, UNSET, UNSET));
    return nullptr;
}

Ref<Exception> DateTime::initialize(int hour, int minute, int second, int millis) {
    XQ_RETURN_IF_ERROR(initialize(UNSET, UNSET, UNSET, hour, minute, second, millis));
    return nullptr;
}

Ref<Exception> DateTime::initialize(long seconds, int nanos) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm parts;
    // gmtime_r: several threads convert at once. A year that does not fit
    // the 16-bit field cannot be held either.
    if (gmtime_r(&t, &parts) == nullptr || parts.tm_year + 1900L > INT16_MAX ||
        parts.tm_year + 1900L < INT16_MIN) {
        return XQ_ERROR(CoreErrors::BAD_OBJECT,
                        StringValue("invalid datetime seconds=" + std::to_string(seconds)));
    }
    XQ_RETURN_IF_ERROR(initialize(parts.tm_year + 1900, parts.tm_mon, parts.tm_mday,
                                  parts.tm_hour, parts.tm_min, parts.tm_sec, nanos / 1000000));
    return nullptr;
}

Ref<Exception> DateTime::initialize(const unsigned char* data, unsigned int& position) {
    const unsigned char* p = data + position;
    position += 9;
    // Unset parts travel as all ones; every part is sign-extended.
    const int year = static_cast<int16_t>(static_cast<uint16_t>((p[0] << 8) | p[1]));
    const int millis = static_cast<int16_t>(static_cast<uint16_t>((p[7] << 8) | p[8]));
    XQ_RETURN_IF_ERROR(initialize(year, static_cast<int8_t>(p[2]), static_cast<int8_t>(p[3]),
                                  static_cast<int8_t>(p[4]), static_cast<int8_t>(p[5]),
                                  static_cast<int8_t>(p[6]), millis));
    return nullptr;
}

Ref<Exception> DateTime::fromString(const StringValue& date, const StringValue& time) {
    int year = UNSET, month = UNSET, day = UNSET;
    int hour = UNSET, minute = UNSET, second = UNSET, millis = UNSET;
    if (!date.isEmpty()) {
        std::sscanf(date.c_str(), "%d-%d-%d", &year, &month, &day);
        // A missing month becomes -2 here, so the date check refuses it.
        month -= 1;
    }
    if (!time.isEmpty()) {
        if (std::strchr(time.c_str(), '.')) {
            // The digits after the point are a whole number of milliseconds.
            std::sscanf(time.c_str(), "%d:%d:%d.%d", &hour, &minute, &second, &millis);
        } else {
            std::sscanf(time.c_str(), "%d:%d:%d", &hour, &minute, &second);
            millis = 0;
        }
    }
    XQ_RETURN_IF_ERROR(initialize(year, month, day, hour, minute, second, millis));
    return nullptr;
}

int64_t DateTime::getSecSinceEpoch() const {
    if (m_year < 1900) return -1;
    struct tm parts;
    std::memset(&parts, 0, sizeof parts);
    parts.tm_year = m_year - 1900;
    parts.tm_mon = m_month;
    parts.tm_mday = m_day;
    parts.tm_hour = m_hour;
    parts.tm_min = m_minute;
    parts.tm_sec = m_second;
    return static_cast<int64_t>(timegm(&parts));
}

StringValue DateTime::toString() const {
    char buffer[64];
    size_t n = 0;
    if (m_year != UNSET && m_month != UNSET && m_day != UNSET) {
        n += static_cast<size_t>(std::snprintf(buffer + n, sizeof buffer - n, "%04d-%02d-%02d",
                                               m_year, m_month + 1, m_day));
    }
    if (m_hour != UNSET && m_minute != UNSET && m_second != UNSET) {
        n += static_cast<size_t>(std::snprintf(buffer + n, sizeof buffer - n, "T%02d:%02d:%02d",
                                               m_hour, m_minute, m_second));
        if (m_millis != UNSET)
            n += static_cast<size_t>(std::snprintf(buffer + n, sizeof buffer - n, ".%03d", m_millis));
        n += static_cast<size_t>(std::snprintf(buffer + n, sizeof buffer - n, "GMT"));
    }
    return n ? StringValue(buffer, n) : StringValue();
}

Ref<DateTime> DateTime::toDate() const {
    DateTime* d = new DateTime();
    d->m_year = m_year;
    d->m_month = m_month;
    d->m_day = m_day;
    return Ref<DateTime>(d);
}

Ref<DateTime> DateTime::toTime() const {
    DateTime* d = new DateTime();
    d->m_hour = m_hour;
    d->m_minute = m_minute;
    d->m_second = m_second;
    d->m_millis = m_millis;
    return Ref<DateTime>(d);
}

Ref<DateTime> DateTime::copy() const {
    DateTime* d = new DateTime();
    *d = *this;
    return Ref<DateTime>(d);
}

int64_t DateTime::compare(const Object* other) const {
    const DateTime* o = dynamic_cast<const DateTime*>(other);
    if (!o) return Object::compare(other);
    const int mine[7] = {m_year, m_month, m_day, m_hour, m_minute, m_second, m_millis};
    const int theirs[7] = {o->m_year, o->m_month, o->m_day, o->m_hour,
                           o->m_minute, o->m_second, o->m_millis};
    // An unset part on either side matches anything, so a date alone equals
    // every time on that day.
    for (int i = 0; i < 7; ++i) {
        if (mine[i] == UNSET || theirs[i] == UNSET) continue;
        if (mine[i] != theirs[i]) return static_cast<int64_t>(mine[i]) - theirs[i];
    }
    return 0;
}

void DateTime::serialize(Encoder& encoder) const {
    encoder.writeDateTime(m_year, m_month, m_day, m_hour, m_minute, m_second, m_millis);
}

int32_t DateTime::deserialize(Decoder& decoder) {
    int16_t year = 0, millis = 0;
    int8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool present = false;
    if (decoder.readDateTime(year, month, day, hour, minute, second, millis, present) != 0)
        return -1;
    if (!present) return 0;  // a missing trailing member keeps its value
    // Bytes from the wire go through the same checks as any other input.
    if (initialize(year, month, day, hour, minute, second, millis)) return -1;
    return 0;
}

void DateTime::streamOut(std::ostream& out, Format, int) const { out << toString(); }

uint64_t DateTime::hash(uint64_t seed) const {
    const uint16_t year = static_cast<uint16_t>(m_year);
    const uint16_t millis = static_cast<uint16_t>(m_millis);
    const unsigned char bytes[9] = {
        static_cast<unsigned char>(year >> 8),   static_cast<unsigned char>(year),
        static_cast<unsigned char>(millis >> 8), static_cast<unsigned char>(millis),
        static_cast<unsigned char>(m_month),     static_cast<unsigned char>(m_day),
        static_cast<unsigned char>(m_hour),      static_cast<unsigned char>(m_minute),
        static_cast<unsigned char>(m_second)};
    return hashBytes(bytes, sizeof bytes, seed);
}

}  // namespace Core
