#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/space/listener/ListenerDef.h"
#include "common/space/listener/SpaceBrowser.h"
#include "common/space/main/Space.h"
#include "common/space/query/main/tree/IdentifierNode.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/RangeNode.h"
#include "common/space/system/SpaceStats.h"
#include "common/space/system/SpaceStatsSpace.h"

namespace {

using Core::Ref;
using Core::StringValue;
typedef Ref<Core::Exception> Err;

std::string code(const Err& err) { return err ? err->getRootCause().str() : std::string(); }

// The statistics records of two spaces, browsed by a condition on the name.
struct SpaceBrowserTest : ::testing::Test {
    Ref<SpaceStatsSpace> stats{new SpaceStatsSpace()};
    Ref<ListenerDef> def{new ListenerDef(nullptr, StringValue())};
    Ref<SpaceBrowser> browser{new SpaceBrowser()};

    SpaceBrowserTest() {
        const struct {
            const char* space;
            const char* member;
            int64_t owned;
        } records[] = {{"orders", "m1", 5}, {"orders", "m2", 6}, {"trades", "m1", 9}};
        for (const auto& r : records) {
            Ref<SpaceStats> record(new SpaceStats(r.space, r.member));
            record->setOriginalCount(r.owned);
            EXPECT_FALSE(stats->putSpaceStats(record.get()));
        }
    }
    static Ref<QueryNode> nameIs(const char* name) {
        Ref<QueryNode> field(new IdentifierNode("t", SpaceStats::STAT_SPACE_NAME));
        Ref<QueryNode> value(new LiteralNode("t", Core::Value(name)));
        return Ref<QueryNode>(new RangeNode("t", RangeNode::EQ, field.get(), value.get()));
    }
    // Every tuple up to the end of the snapshot, as "member:count".
    std::vector<std::string> drain(std::string& end) {
        std::vector<std::string> rows;
        for (int guard = 0; guard < 100; ++guard) {
            Ref<Core::Tuple> tuple;
            Err err = browser->getNext(tuple, nullptr, 0);
            if (err) {
                end = code(err);
                EXPECT_FALSE(tuple);
                break;
            }
            rows.push_back(tuple->getValueByName(SpaceStats::STAT_MEMBER_ID).getString()->c_str() +
                           std::string(":") +
                           std::to_string(tuple->getValueByName(SpaceStats::STAT_SEEDER_ORIG_COUNT).getInt64()));
        }
        return rows;
    }
};

TEST_F(SpaceBrowserTest, ASnapshotGivesTheMatchingRecordsThenEntryNotFound) {
    Ref<QueryNode> condition = nameIs("orders");
    ASSERT_FALSE(browser->initialize(stats.get(), def.get(), condition.get()));
    // Records put after the browse began are not in its snapshot.
    Ref<SpaceStats> late(new SpaceStats("orders", "m3"));
    ASSERT_FALSE(stats->putSpaceStats(late.get()));
    std::string end;
    EXPECT_EQ((std::vector<std::string>{"m1:5", "m2:6"}), drain(end));
    EXPECT_EQ("entry_not_found", end);

    // A name that only looks like a condition matches nothing.
    condition = nameIs("orders\" or \"a\" = \"a");
    ASSERT_FALSE(browser->initialize(stats.get(), def.get(), condition.get()));
    EXPECT_TRUE(drain(end).empty());
    EXPECT_EQ("entry_not_found", end);
}

TEST_F(SpaceBrowserTest, RefusesWhatItCannotBrowse) {
    Ref<Core::Tuple> tuple;
    EXPECT_EQ("bad_state", code(browser->getNext(tuple, nullptr, 0)));
    Ref<Space> plain(new Space(StringValue("orders")));
    EXPECT_EQ("request_not_supported", code(browser->initialize(plain.get(), def.get())));
    Ref<ListenerDef> byText(new ListenerDef(nullptr, StringValue("space_name = 'orders'")));
    EXPECT_EQ("request_not_supported", code(browser->initialize(stats.get(), byText.get())));
    Ref<QueryNode> condition = nameIs("orders");
    EXPECT_EQ("invalid_arg", code(browser->initialize(stats.get(), byText.get(), condition.get())));
    EXPECT_EQ("invalid_arg", code(browser->initialize(nullptr, def.get())));

    ASSERT_FALSE(browser->initialize(stats.get(), def.get()));
    browser->stop();
    EXPECT_EQ("bad_state", code(browser->getNext(tuple, nullptr, 0)));
}

}  // namespace
