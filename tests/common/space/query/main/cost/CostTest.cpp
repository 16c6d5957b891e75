#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/space/query/main/cost/AndCost.h"
#include "common/space/query/main/cost/BetweenCost.h"
#include "common/space/query/main/cost/InCost.h"
#include "common/space/query/main/cost/LikeCost.h"
#include "common/space/query/main/cost/LiteralCost.h"
#include "common/space/query/main/cost/OrCost.h"
#include "common/space/query/main/cost/RangeCost.h"
#include "common/space/query/main/cost/RangeGroupCost.h"
#include "common/space/query/main/cost/MethodCost.h"
#include "common/space/query/main/tree/IdentifierCostMap.h"
#include "common/space/query/main/tree/QueryCostList.h"
#include "core/collection/HashSet.h"

using Core::Ref;

namespace {

Ref<QueryCost> range(const char* field, int32_t op, bool grouped = false) {
    Ref<RangeCost> cost(new RangeCost());
    cost->setIdentifier(field);
    cost->setOpType(op);
    cost->setValue(Core::Value(1));
    cost->setIndexable(true);
    cost->setGrouped(grouped);
    return cost;
}

std::string dump(const Core::Object& object, int indent = 0) {
    std::ostringstream out;
    object.streamOut(out, Core::FORMAT_COMPACT, indent);
    return out.str();
}

}  // namespace

TEST(Cost, EqualSelectionCountsOnlyEqualComparisonCosts) {
    IdentifierCostMap map;
    EXPECT_FALSE(map.getEqualNodes("a"));
    EXPECT_FALSE(map.getFirstEqualNode("a"));

    map.addIdentifier("gt", range("gt", RangeCost::GT).get());
    Ref<QueryCostList> none = map.getEqualNodes("gt");
    ASSERT_TRUE(none);
    EXPECT_EQ(0u, none->size());
    EXPECT_FALSE(map.getFirstEqualNode("gt"));

    Ref<QueryCost> eq1 = range("a", RangeCost::EQ);
    Ref<QueryCost> eq2 = range("a", RangeCost::EQ);
    map.addIdentifier("a", range("a", RangeCost::LT).get());
    // A BETWEEN cost is never an equal comparison, whatever it tests.
    map.addIdentifier("a", Ref<QueryCost>(new BetweenCost()).get());
    map.addIdentifier("a", eq1.get());
    map.addIdentifier("a", eq2.get());

    EXPECT_EQ(eq1.get(), map.getFirstEqualNode("a").get());
    Ref<QueryCostList> equal = map.getEqualNodes("a");
    ASSERT_EQ(2u, equal->size());
    EXPECT_EQ(eq1.get(), (*equal)[0].get());
    EXPECT_EQ(eq2.get(), (*equal)[1].get());
    // The map keeps its own list, not a copy.
    EXPECT_EQ(4u, map.getCostList("a")->size());
    EXPECT_EQ(map.getCostList("a").get(), map.getCostList("a").get());
    EXPECT_FALSE(map.getCostList("b"));
}

TEST(Cost, ListCopyAndGroupFilters) {
    QueryCostList list;
    Ref<QueryCost> a = range("a", RangeCost::EQ);
    Ref<QueryCost> b = range("b", RangeCost::EQ, true);
    Ref<QueryCost> c = range("c", RangeCost::GT);
    list.append(a.get());
    list.append(b.get());
    list.append(c.get());
    EXPECT_FALSE(list.append(nullptr));

    Ref<QueryCostList> copy = list.copy();
    ASSERT_EQ(3u, copy->size());
    for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(list[i].get(), (*copy)[i].get());
    copy->pop_back();
    EXPECT_EQ(3u, list.size());

    Ref<QueryCostList> ungrouped = list.filterUnGrouped();
    ASSERT_EQ(2u, ungrouped->size());
    EXPECT_EQ(a.get(), (*ungrouped)[0].get());
    EXPECT_EQ(c.get(), (*ungrouped)[1].get());

    QueryCostList onlyGrouped;
    onlyGrouped.append(b.get());
    EXPECT_EQ(0u, onlyGrouped.filterUnGrouped()->size());

    QueryCostList target;
    target.append(b.get());
    target.push_back_all(&list);
    ASSERT_EQ(3u, target.size());
    EXPECT_EQ(a.get(), target[1].get());
    // Appending a list to itself terminates.
    target.push_back_all(&target);
    EXPECT_EQ(5u, target.size());
}

TEST(Cost, IndexOffers) {
    EXPECT_FALSE(LiteralCost().isIndexable());
    EXPECT_TRUE(range("a", RangeCost::EQ)->isIndexable());
    EXPECT_TRUE(range("a", RangeCost::EQ, true)->isGrouped());
    // IN and LIKE plan themselves: an AND never groups them.
    EXPECT_FALSE(InCost().hasLookups());
    Ref<Core::HashSet> values(new Core::HashSet());
    values->insert(Core::Value(1));
    EXPECT_FALSE(InCost("a", values.get()).isIndexable());
    EXPECT_TRUE(InCost("a", values.get()).hasLookups());
    EXPECT_TRUE(InCost("a", values.get()).getModuleName().isEmpty());
    EXPECT_FALSE(LikeCost().hasPrefixScan());
    EXPECT_FALSE(LikeCost("name", "ab").isIndexable());
    EXPECT_TRUE(LikeCost("name", "ab").hasPrefixScan());
}

TEST(Cost, CompositeDumps) {
    AndCost settled;
    settled.setModuleName("m");
    EXPECT_TRUE(settled.isFalse());
    EXPECT_EQ(
        "<AndCost>\n"
        "\t<is_false> true </is_false>\n"
        "</AndCost>",
        dump(settled));

    Ref<QueryCostList> list(new QueryCostList());
    list->append(Ref<QueryCost>(new LikeCost("name", "ab")).get());
    OrCost either(list);
    EXPECT_FALSE(either.isTrue());
    EXPECT_EQ(
        "\t<OrCost>\n"
        "\t\t<LikeCost>\n"
        "\t\t</LikeCost>\n"
        "\t</OrCost>",
        dump(either, 1));
    EXPECT_EQ("<OrCost>\n\t<is_true> true </is_true>\n</OrCost>",
              dump(OrCost()));
}

TEST(Cost, IdentifierCostMapDumpInNameOrder) {
    IdentifierCostMap map;
    map.addIdentifier("b", Ref<QueryCost>(new LikeCost()).get());
    map.addIdentifier("a", Ref<QueryCost>(new LikeCost()).get());
    const std::string text = dump(map);
    EXPECT_EQ(0u,
              text.find("<IdentifierCostMap>\n\t<entry>\n\t\t<key>a</key>\n\t\t<QueryCostList>\n"));
    EXPECT_LT(text.find("<key>a</key>"), text.find("<key>b</key>"));
    EXPECT_EQ(text.size() - 20, text.rfind("</IdentifierCostMap>"));
}

TEST(Cost, ComparisonAndGroupDumps) {
    EXPECT_EQ("\t\t<MethodCost>\n\t\t</MethodCost>", dump(MethodCost(), 2));
    EXPECT_EQ("<InCost>\n</InCost>", dump(InCost()));

    Ref<QueryCost> eq = range("a", RangeCost::EQ);
    EXPECT_EQ(
        "\t<RangeCost>\n"
        "\t\t<indexable>true</indexable>\n"
        "\t\t<grouped>false</grouped>\n"
        "\t\t<identifier> a </identifier>\n"
        "\t\t<value type='int32'> 1 </value>\n"
        "\t\t<opType> EQ </opType>\n"
        "\t</RangeCost>",
        dump(*eq, 1));
    EXPECT_EQ("<RangeCost>\n\t<indexable>false</indexable>\n\t<grouped>false</grouped>\n</RangeCost>",
              dump(RangeCost()));
    EXPECT_STREQ("unknown optype for RangeNode", RangeCost::getOpTypeAsStr(8));

    Ref<BetweenCost> between(new BetweenCost());
    between->setIndexable(true);
    between->setIdentifier("b");
    between->setLeftValue(Core::Value(1));
    between->setRightValue(Core::Value(5L));
    between->setRightInclusive(true);
    EXPECT_EQ(
        "<BetweenCost>\n"
        "\t<indexable>true</indexable>\n"
        "\t<grouped>false</grouped>\n"
        "\t<identifier> b </identifier>\n"
        "\t<left-value inclusive='false' type='int32'> 1 </left-value>\n"
        "\t<right-value inclusive='true' type='int64'> 5 </right-value>\n"
        "</BetweenCost>",
        dump(*between));

    // Completing a group marks its comparisons as taken.
    RangeGroupCost group(nullptr);
    group.addMember(eq.get());
    group.complete(between.get());
    EXPECT_TRUE(eq->isGrouped());
    EXPECT_TRUE(between->isGrouped());
    Ref<RangeGroupCost> copy = group.copy();
    EXPECT_NE(group.getMembers(), copy->getMembers());
    EXPECT_EQ((*group.getMembers())[1].get(), (*copy->getMembers())[1].get());
    const std::string text = dump(group);
    // Members one level deeper than the group, beside its value tags.
    EXPECT_EQ(0u, text.find("<RangeGroupCost>\n\t<index_values>\n\t<RangeCost>\n"));
    EXPECT_NE(std::string::npos, text.find("\t</BetweenCost>\n\t</index_values>\n</RangeGroupCost>"));
}
