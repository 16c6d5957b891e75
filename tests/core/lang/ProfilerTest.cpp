#include "core/lang/ObjectProfiler.h"
#include "core/lang/Profiler.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/lang/Object.h"

using Core::ObjectProfiler;
using Core::Ref;

namespace {

class ProfiledA : public Core::Object {};
class ProfiledB : public Core::Object {};

// Leaves profiling off and the set empty for the next test.
class ObjectProfilerTest : public ::testing::Test {
protected:
    void TearDown() override {
        profiler->stopProfiling();
        profiler->reset();
    }
    ObjectProfiler* profiler = ObjectProfiler::instance();
};

std::string dump(ObjectProfiler* profiler, int indent) {
    std::ostringstream out;
    profiler->streamOut(out, Core::FORMAT_COMPACT, indent);
    return out.str();
}

TEST_F(ObjectProfilerTest, CountsLiveObjectsByClass) {
    profiler->startProfiling();
    ASSERT_TRUE(profiler->isProfiling());
    ASSERT_TRUE(Core::Object::m_isProfiling);
    Ref<ProfiledA> a1(new ProfiledA()), a2(new ProfiledA()), a3(new ProfiledA());
    Ref<ProfiledB> b(new ProfiledB());
    {
        Ref<ProfiledB> released(new ProfiledB());  // forgotten at its final release
    }

    std::string nameA = a1->getTypeName(), nameB = b->getTypeName();
    ASSERT_LT(nameA, nameB);
    EXPECT_EQ("<ObjectProfiler>\n"
              "\t<" + nameA + "> 3 </" + nameA + ">\n"
              "\t<" + nameB + "> 1 </" + nameB + ">\n"
              "</ObjectProfiler>",
              dump(profiler, 0));
    // Indentation prefixes every line.
    EXPECT_EQ(0u, dump(profiler, 2).find("\t\t<ObjectProfiler>\n\t\t\t<"));

    // An object made as a copy is recorded like any other.
    Ref<ProfiledA> copy(new ProfiledA(*a1));
    EXPECT_EQ(5u, profiler->size());
    a2.reset();
    copy.reset();
    EXPECT_EQ(3u, profiler->size());

    // One held by value never reaches a final release, yet is forgotten.
    {
        ProfiledB byValue;
        EXPECT_EQ(4u, profiler->size());
    }
    EXPECT_EQ(3u, profiler->size());
}

TEST_F(ObjectProfilerTest, SwitchingOnClearsOffFreezes) {
    profiler->startProfiling();
    Ref<ProfiledA> kept(new ProfiledA());
    EXPECT_EQ(1u, profiler->size());
    // Starting again empties the set, even of live objects.
    profiler->startProfiling();
    EXPECT_EQ(0u, profiler->size());
    EXPECT_EQ("<ObjectProfiler>\n</ObjectProfiler>", dump(profiler, 0));

    Ref<ProfiledA> seen(new ProfiledA());
    profiler->stopProfiling();
    EXPECT_FALSE(profiler->isProfiling());
    // Off: neither recorded nor forgotten.
    Ref<ProfiledB> unseen(new ProfiledB());
    seen.reset();
    unseen.reset();
    EXPECT_EQ(1u, profiler->size());
    // The kept entry is an object freed since: the dump must not read it.
    EXPECT_EQ("<ObjectProfiler>\n</ObjectProfiler>", dump(profiler, 0));

    profiler->reset();
    EXPECT_EQ(0u, profiler->size());
    EXPECT_EQ(profiler, ObjectProfiler::getObjectProfiler());
}

// Times come from a script instead of the clock.
class ScriptedProfiler : public Core::Profiler {
public:
    int64_t m_now = 0;

protected:
    int64_t now() const override { return m_now; }
};

TEST(ProfilerTest, ElapsedTimeOfNamedStopwatches) {
    Ref<ScriptedProfiler> p(new ScriptedProfiler());
    EXPECT_EQ(0, p->getElapsedTime("never"));
    p->stop("never");  // unknown: ignored
    EXPECT_EQ(0, p->getElapsedTime("never"));

    p->m_now = 1000;
    p->start("load");
    EXPECT_EQ(-1000, p->getElapsedTime("load"));  // started, not stopped
    p->m_now = 1250;
    p->stop("load");
    EXPECT_EQ(250, p->getElapsedTime("load"));

    // A restart keeps the old stop time until the next stop.
    p->m_now = 2000;
    p->start("load");
    EXPECT_EQ(-750, p->getElapsedTime("load"));
    p->m_now = 2100;
    p->stop("load");
    EXPECT_EQ(100, p->getElapsedTime("load"));

    std::ostringstream out;
    p->streamOut(out, Core::FORMAT_EXPANDED, 1);
    EXPECT_EQ("", out.str());
}

TEST(ProfilerTest, RealClockMeasuresForward) {
    Ref<Core::Profiler> p(new Core::Profiler());
    p->start("x");
    p->stop("x");
    EXPECT_GE(p->getElapsedTime("x"), 0);
    EXPECT_LT(p->getElapsedTime("x"), 1000);
}

}  // namespace
