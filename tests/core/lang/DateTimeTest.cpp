#include "core/lang/DateTime.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

using Core::DateTime;
using Core::Decoder;
using Core::Encoder;
using Core::Exception;
using Core::Ref;
using Core::StringValue;

namespace {

struct Parts {
    int year, month, day, hour, minute, second, millis;
};

Parts partsOf(const DateTime& d) {
    return {d.getYear(), d.getMonth(), d.getDay(), d.getHour(), d.getMinute(), d.getSecond(),
            d.getMilliseconds()};
}

bool operator==(const Parts& a, const Parts& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second && a.millis == b.millis;
}

std::ostream& operator<<(std::ostream& out, const Parts& p) {
    return out << p.year << "/" << p.month << "/" << p.day << " " << p.hour << ":" << p.minute
               << ":" << p.second << "." << p.millis;
}

Ref<DateTime> make(int y, int mo, int d, int h, int mi, int s, int ms) {
    Ref<DateTime> dt(new DateTime());
    Ref<Exception> err = dt->initialize(y, mo, d, h, mi, s, ms);
    EXPECT_FALSE(err) << y << "-" << mo << "-" << d;
    return dt;
}

// The text of the failure ("" on success), checked to carry bad_object.
std::string failure(const Ref<Exception>& err) {
    if (!err) return "";
    EXPECT_EQ(Core::CoreErrors::BAD_OBJECT, err->getRootCause());
    return err->getRootMsg().str();
}

std::vector<unsigned char> encode(const DateTime& d) {
    Encoder encoder;
    EXPECT_EQ(0, encoder.initialize(16));
    d.serialize(encoder);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(encoder.getBuffer());
    return std::vector<unsigned char>(p, p + encoder.getLength());
}

const Parts EXAMPLE = {2016, 2, 7, 14, 5, 9, 45};
const std::vector<unsigned char> EXAMPLE_ITEM = {15,   0x07, 0xE0, 0x02, 0x07,
                                                 0x0E, 0x05, 0x09, 0x00, 0x2D};

}  // namespace

TEST(DateTime, DefaultAndRegistryMadeValuesAreAllZero) {
    Ref<Core::Object> made = Core::Factory::create("DateTime");
    ASSERT_TRUE(made);
    const DateTime* d = dynamic_cast<const DateTime*>(made.get());
    ASSERT_NE(nullptr, d);
    EXPECT_EQ((Parts{0, 0, 0, 0, 0, 0, 0}), partsOf(*d));
    EXPECT_EQ(StringValue("0000-01-00T00:00:00.000GMT"), d->toString());
    EXPECT_STREQ("DateTime", d->getCommonType().getName());
}

TEST(DateTime, SevenPartChecks) {
    struct Case {
        Parts parts;
        const char* failure;
    };
    const Case cases[] = {
        // No leap-year rule.
        {{2016, 1, 29, -1, -1, -1, -1}, ""},
        {{2017, 1, 29, -1, -1, -1, -1}, ""},
        {{2017, 1, 30, -1, -1, -1, -1}, "invalid date"},
        {{2017, 12, 1, -1, -1, -1, -1}, "invalid date"},
        {{2017, -2, 1, -1, -1, -1, -1}, "invalid date"},
        {{2017, 3, 31, -1, -1, -1, -1}, "invalid date"},
        {{2017, 3, 30, -1, -1, -1, -1}, ""},
        {{2017, 11, 31, -1, -1, -1, -1}, ""},
        {{2017, 0, 0, -1, -1, -1, -1}, "invalid date"},
        // A partly unset date is checked like any other.
        {{2017, -1, 3, -1, -1, -1, -1}, "invalid date"},
        // The year is never checked.
        {{-1, 0, 1, -1, -1, -1, -1}, ""},
        {{-1, -1, -1, -1, -1, -1, -1}, ""},
        {{-1, -1, -1, 24, 0, 0, 0}, "invalid time"},
        {{-1, -1, -1, 23, 59, 61, 999}, ""},
        {{-1, -1, -1, 23, 59, 62, 0}, "invalid time"},
        {{-1, -1, -1, 23, 60, 0, 0}, "invalid time"},
        {{-1, -1, -1, 23, 59, 59, 1000}, "invalid time"},
        {{-1, -1, -1, 23, 59, 59, -2}, "invalid time"},
        // No lower bound on the time parts.
        {{-1, -1, -1, 12, -1, 0, 0}, ""},
        {{-1, -1, -1, -5, -7, -9, -1}, ""},
        // Date first: both wrong reports the date.
        {{2017, 1, 30, 24, 0, 0, 0}, "invalid date"},
    };
    for (const Case& c : cases) {
        const Parts& p = c.parts;
        SCOPED_TRACE(::testing::PrintToString(p));
        DateTime d;
        const Parts before = partsOf(d);
        std::string got = failure(d.initialize(p.year, p.month, p.day, p.hour, p.minute, p.second,
                                               p.millis));
        EXPECT_EQ(c.failure, got);
        // All parts are set on success; nothing changes on failure.
        EXPECT_EQ(got.empty() ? p : before, partsOf(d));
    }
}

TEST(DateTime, PartialForms) {
    DateTime date;
    ASSERT_FALSE(date.initialize(2016, 1, 29));
    EXPECT_EQ((Parts{2016, 1, 29, -1, -1, -1, -1}), partsOf(date));
    EXPECT_EQ(StringValue("2016-02-29"), date.toString());

    DateTime time;
    ASSERT_FALSE(time.initialize(23, 59, 61, 999));
    EXPECT_EQ((Parts{-1, -1, -1, 23, 59, 61, 999}), partsOf(time));
    EXPECT_EQ(StringValue("T23:59:61.999GMT"), time.toString());

    DateTime unset;
    ASSERT_FALSE(unset.initialize(-1, -1, -1));
    EXPECT_TRUE(unset.toString().isEmpty());

    // Failures passed on by the short forms carry this unit's frame too.
    Ref<Exception> err = date.initialize(24, 0, 0, 0);
    ASSERT_TRUE(err);
    EXPECT_EQ(StringValue("invalid time"), err->getRootMsg());
    EXPECT_EQ(2u, err->getTraceSize());
    EXPECT_EQ(StringValue("initialize"), err->getTrace()[1]->getFunction());
    EXPECT_EQ((Parts{2016, 1, 29, -1, -1, -1, -1}), partsOf(date));
}

TEST(DateTime, FromSecondsSinceEpoch) {
    struct Case {
        long seconds;
        int nanos;
        Parts parts;
    };
    const Case cases[] = {
        {0, 0, {1970, 0, 1, 0, 0, 0, 0}},
        {1457359509, 45999999, {2016, 2, 7, 14, 5, 9, 45}},
        {-1, 999999999, {1969, 11, 31, 23, 59, 59, 999}},
        {951782400, 0, {2000, 1, 29, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        DateTime d;
        ASSERT_FALSE(d.initialize(c.seconds, c.nanos)) << c.seconds;
        EXPECT_EQ(c.parts, partsOf(d)) << c.seconds;
        EXPECT_EQ(c.seconds, d.getSecSinceEpoch()) << c.seconds;
    }

    // A year beyond the 16-bit field cannot be held.
    DateTime d;
    const long far = 40000L * 366 * 86400;
    Ref<Exception> err = d.initialize(far, 0);
    ASSERT_TRUE(err);
    EXPECT_EQ("invalid datetime seconds=" + std::to_string(far), failure(err));
    EXPECT_EQ((Parts{0, 0, 0, 0, 0, 0, 0}), partsOf(d));
}

TEST(DateTime, SecondsSinceEpoch) {
    EXPECT_EQ(0, make(1970, 0, 1, 0, 0, 0, 0)->getSecSinceEpoch());
    EXPECT_EQ(0, make(1970, 0, 1, 0, 0, 0, 999)->getSecSinceEpoch());
    EXPECT_EQ(-1, make(1899, 11, 31, 23, 59, 59, 0)->getSecSinceEpoch());
    EXPECT_EQ(-2208988800L, make(1900, 0, 1, 0, 0, 0, 0)->getSecSinceEpoch());
    EXPECT_EQ(1457359509, make(2016, 2, 7, 14, 5, 9, 45)->getSecSinceEpoch());
}

TEST(DateTime, FromString) {
    struct Case {
        const char* date;
        const char* time;
        Parts parts;
        const char* text;
    };
    const Case cases[] = {
        {"2016-03-07", "", {2016, 2, 7, -1, -1, -1, -1}, "2016-03-07"},
        // Without seconds the time is incomplete and not written.
        {"2016-03-07", "12:30", {2016, 2, 7, 12, 30, -1, 0}, "2016-03-07"},
        {"2016-03-07", "14:05:09.045", {2016, 2, 7, 14, 5, 9, 45}, "2016-03-07T14:05:09.045GMT"},
        // The digits after the point are a count of milliseconds.
        {"", "14:05:09.5", {-1, -1, -1, 14, 5, 9, 5}, "T14:05:09.005GMT"},
        {"", "14:05:09", {-1, -1, -1, 14, 5, 9, 0}, "T14:05:09.000GMT"},
        {"", "", {-1, -1, -1, -1, -1, -1, -1}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.time);
        DateTime d;
        ASSERT_FALSE(d.fromString(c.date, c.time));
        EXPECT_EQ(c.parts, partsOf(d));
        EXPECT_EQ(StringValue(c.text), d.toString());
    }

    const std::pair<const char*, const char*> bad[] = {
        {"2016", ""},  // the missing month becomes -2
        {"2016-13-01", ""},
        {"2016-02-30", ""},
        {"garbage", ""},
        {"", "25:00:00"},
        {"", "10:00:00.1000"},
    };
    for (const auto& b : bad) {
        DateTime d;
        Ref<Exception> err = d.fromString(b.first, b.second);
        ASSERT_TRUE(err) << b.first << " " << b.second;
        EXPECT_EQ(StringValue("fromString"), err->getTrace()[err->getTraceSize() - 1]->getFunction());
        EXPECT_EQ((Parts{0, 0, 0, 0, 0, 0, 0}), partsOf(d));
    }
}

TEST(DateTime, TextForms) {
    EXPECT_EQ(StringValue("2016-03-07T14:05:09.045GMT"), make(2016, 2, 7, 14, 5, 9, 45)->toString());
    EXPECT_EQ(StringValue("0987-12-31T01:02:03GMT"), make(987, 11, 31, 1, 2, 3, -1)->toString());
    EXPECT_EQ(StringValue("12345-01-01"), make(12345, 0, 1, -1, -1, -1, -1)->toString());

    std::ostringstream out;
    make(2016, 2, 7, -1, -1, -1, -1)->streamOut(out, Core::FORMAT_EXPANDED, 3);
    EXPECT_EQ("2016-03-07", out.str());
}

TEST(DateTime, Compare) {
    Ref<DateTime> date = make(2016, 2, 7, -1, -1, -1, -1);
    Ref<DateTime> full = make(2016, 2, 7, 10, 0, 0, 0);
    EXPECT_EQ(0, date->compare(full.get()));
    EXPECT_EQ(0, full->compare(date.get()));
    // The first unequal pair decides, by difference.
    EXPECT_EQ(-1, make(2016, 2, 7, 10, 0, 0, 0)->compare(make(2016, 2, 7, 10, 0, 0, 1).get()));
    EXPECT_EQ(3, make(2016, 5, 1, 0, 0, 0, 0)->compare(make(2016, 2, 9, 0, 0, 0, 0).get()));
    EXPECT_EQ(-10, make(2006, 5, 1, 0, 0, 0, 0)->compare(make(2016, 2, 1, 0, 0, 0, 0).get()));
    EXPECT_EQ(0, full->compare(full->copy().get()));
    // Not a date-time: the root order by type name.
    Core::Object other;
    EXPECT_EQ(full->Core::Object::compare(&other), full->compare(&other));
    EXPECT_NE(0, full->compare(nullptr));
}

TEST(DateTime, DerivedValues) {
    Ref<DateTime> full = make(2016, 2, 7, 14, 5, 9, 45);
    EXPECT_EQ((Parts{2016, 2, 7, 0, 0, 0, 0}), partsOf(*full->toDate()));
    EXPECT_EQ((Parts{0, 0, 0, 14, 5, 9, 45}), partsOf(*full->toTime()));
    Ref<DateTime> copy = full->copy();
    EXPECT_NE(full.get(), copy.get());
    EXPECT_EQ(EXAMPLE, partsOf(*copy));
    EXPECT_EQ(EXAMPLE, partsOf(*full));
    copy->wipe();
    EXPECT_EQ((Parts{0, 0, 0, 0, 0, 0, 0}), partsOf(*copy));
}

TEST(DateTime, WireForm) {
    Ref<DateTime> d = make(2016, 2, 7, 14, 5, 9, 45);
    EXPECT_EQ(EXAMPLE_ITEM, encode(*d));

    // Unset parts travel as all ones and come back sign-extended.
    const Parts unsetParts[] = {{-1, -1, -1, 23, 59, 61, -1}, {2016, 2, 7, -1, -1, -1, -1}, EXAMPLE};
    for (const Parts& p : unsetParts) {
        Ref<DateTime> original = make(p.year, p.month, p.day, p.hour, p.minute, p.second, p.millis);
        std::vector<unsigned char> bytes = encode(*original);
        Decoder decoder(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        DateTime back;
        ASSERT_EQ(0, back.deserialize(decoder)) << p;
        EXPECT_EQ(p, partsOf(back));
        EXPECT_EQ(0, back.compare(original.get()));
        EXPECT_EQ(original->hash(0x1234567890ULL), back.hash(0x1234567890ULL));
        EXPECT_EQ(bytes.size(), decoder.getPosition());
    }

    // The raw nine bytes read the same way.
    DateTime raw;
    unsigned int position = 1;
    ASSERT_FALSE(raw.initialize(EXAMPLE_ITEM.data(), position));
    EXPECT_EQ(10u, position);
    EXPECT_EQ(EXAMPLE, partsOf(raw));
}

TEST(DateTime, ReadingRefusesBadItems) {
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        int32_t result;
    };
    const Case cases[] = {
        {"day 0 fails the checks", {15, 0x07, 0xE0, 0x02, 0x00, 0x0E, 0x05, 0x09, 0x00, 0x2D}, -1},
        {"month 12", {15, 0x07, 0xE0, 0x0C, 0x07, 0x0E, 0x05, 0x09, 0x00, 0x2D}, -1},
        {"milliseconds 1000", {15, 0x07, 0xE0, 0x02, 0x07, 0x0E, 0x05, 0x09, 0x03, 0xE8}, -1},
        {"another tag", {14, 0, 0, 0, 1, 0}, -1},
        {"truncated", {15, 0x07, 0xE0, 0x02, 0x07, 0x0E, 0x05, 0x09, 0x00}, -1},
        {"tag alone", {15}, -1},
        {"nothing", {}, -1},
        {"end item: member missing", {17}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<DateTime> d = make(2001, 1, 2, 3, 4, 5, 6);
        Decoder decoder(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(c.result, d->deserialize(decoder));
        EXPECT_EQ((Parts{2001, 1, 2, 3, 4, 5, 6}), partsOf(*d));
    }

    // The end item is not consumed, and the early end is recorded.
    const char end[] = {17};
    Decoder decoder(end, 1);
    DateTime d;
    ASSERT_EQ(0, d.deserialize(decoder));
    EXPECT_EQ(0u, decoder.getPosition());
    EXPECT_EQ(Decoder::STATE_ENDED, decoder.getState());
}

TEST(DateTime, WritingWithoutBufferWritesNothing) {
    Encoder encoder;
    make(2016, 2, 7, 14, 5, 9, 45)->serialize(encoder);
    EXPECT_EQ(0u, encoder.getLength());
    EXPECT_TRUE(encoder.hasFailed());
}

TEST(DateTime, HashCoversEveryPartAndSeed) {
    Ref<DateTime> base = make(2016, 2, 7, 14, 5, 9, 45);
    const uint64_t h = base->hash(0);
    EXPECT_EQ(h, make(2016, 2, 7, 14, 5, 9, 45)->hash(0));
    EXPECT_NE(h, base->hash(1));
    EXPECT_NE(h, base->hash(1ULL << 32));
    const Parts changed[] = {{2017, 2, 7, 14, 5, 9, 45}, {2016, 3, 7, 14, 5, 9, 45},
                             {2016, 2, 8, 14, 5, 9, 45}, {2016, 2, 7, 15, 5, 9, 45},
                             {2016, 2, 7, 14, 6, 9, 45}, {2016, 2, 7, 14, 5, 10, 45},
                             {2016, 2, 7, 14, 5, 9, 46}};
    for (const Parts& p : changed)
        EXPECT_NE(h, make(p.year, p.month, p.day, p.hour, p.minute, p.second, p.millis)->hash(0)) << p;

    // The hashed bytes: year and milliseconds big-endian first, then the
    // one-byte parts, with the seed split into the two initial values.
    const unsigned char bytes[9] = {0x07, 0xE0, 0x00, 0x2D, 0x02, 0x07, 0x0E, 0x05, 0x09};
    const uint64_t seed = 0x0102030405060708ULL;
    uint32_t c = 0x01020304, b = 0x05060708;
    hashlittle2(bytes, sizeof bytes, &c, &b);
    EXPECT_EQ((static_cast<uint64_t>(c) << 32) | b, base->hash(seed));
}

TEST(DateTime, ConcurrentBreakdownAgrees) {
    // Several threads converting at once must each get their own fields.
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            const long seconds = 86400L * 365 * (t + 1) * 10;  // different years per thread
            DateTime expected;
            expected.initialize(seconds, 0);
            for (int i = 0; i < 2000; ++i) {
                DateTime d;
                d.initialize(seconds, 0);
                if (d.compare(&expected) != 0 || d.getSecSinceEpoch() != seconds) ++wrong[t];
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(std::vector<int>(4, 0), wrong);
}
