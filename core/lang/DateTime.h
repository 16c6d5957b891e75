#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

namespace Core {

// A calendar value in UTC. Any part may be unset (-1), so one class carries a
// full date-time, a date alone or a time of day alone. Year, month and day
// are checked and written as one group, hour, minute and second as another.
// Months count from 0. Built by one thread, then shared read-only.
class DateTime : public Object {
public:
    static constexpr int UNSET = -1;

    // Every part 0, not unset, as the type registry makes it. Day 0 fails the
    // checks, so such a value does not survive a write and read (nor clone).
    DateTime() = default;
    ~DateTime() override;

    const Type& getCommonType() const override { return TYPE; }
    int64_t compare(const Object* other) const override;
    void serialize(Encoder& encoder) const override;
    int32_t deserialize(Decoder& decoder) override;
    // The text of toString; format and indentation are not used.
    void streamOut(std::ostream& out, Format format, int indent) const override;
    uint64_t hash(uint64_t seed) const override;
    // Sets all seven parts to 0.
    virtual void wipe();

    // Each form checks the parts and sets all of them, or fails with
    // "bad_object" and changes nothing.
    Ref<Exception> initialize();
    Ref<Exception> initialize(int year, int month, int day, int hour, int minute, int second,
                              int millis);
    // A date alone: the time parts unset.
    Ref<Exception> initialize(int year, int month, int day);
    // A time of day alone: the date parts unset.
    Ref<Exception> initialize(int hour, int minute, int second, int millis);
    // Seconds since 1970 in UTC; nanoseconds give the milliseconds.
    Ref<Exception> initialize(long seconds, int nanos);
    // The nine-byte wire form at data[position]; position advances by 9. The
    // caller guarantees the nine bytes.
    Ref<Exception> initialize(const unsigned char* data, unsigned int& position);
    // "2016-03-07" (month from 1) and "14:05:09" or "14:05:09.045"; an empty
    // text leaves its group unset.
    Ref<Exception> fromString(const StringValue& date, const StringValue& time);

    // -1 when the year is before 1900; milliseconds are ignored.
    int64_t getSecSinceEpoch() const;
    // 2016-03-07T14:05:09.045GMT, 2016-03-07, T14:05:09GMT, or empty.
    StringValue toString() const;
    Ref<DateTime> toDate() const;
    Ref<DateTime> toTime() const;
    Ref<DateTime> copy() const;

    static bool isDateValid(int year, int month, int day);
    static bool isTimeValid(int hour, int minute, int second);

    int getYear() const { return m_year; }
    int getMonth() const { return m_month; }
    int getDay() const { return m_day; }
    int getHour() const { return m_hour; }
    int getMinute() const { return m_minute; }
    int getSecond() const { return m_second; }
    int getMilliseconds() const { return m_millis; }

    static const Type TYPE;
    static const TClass<DateTime> CLASS;

private:
    int16_t m_year = 0;
    int16_t m_millis = 0;
    int8_t m_month = 0;
    int8_t m_day = 0;
    int8_t m_hour = 0;
    int8_t m_minute = 0;
    int8_t m_second = 0;
};

}  // namespace Core
