#include <gtest/gtest.h>

#include "common/space/main/FieldIndexMap.h"
#include "common/space/main/IndexMap.h"
#include "common/space/main/LocalNode.h"
#include "common/space/main/NodeMap.h"
#include "common/space/main/SpaceMemberDescriptor.h"
#include "common/space/main/index/SecondaryHashIndex.h"
#include "core/collection/IndexDef.h"

namespace {

using Core::Ref;

Ref<Index> index(const char* name, std::initializer_list<const char*> fields) {
    Ref<Core::IndexDef> def(new Core::IndexDef());
    def->setName(name);
    def->setIndexType(Core::IndexDef::HASH_INDEX);
    for (const char* field : fields) def->addFieldName(field);
    return Ref<Index>(new SecondaryHashIndex(def.get()));
}

std::vector<Index*> indexesOf(const FieldIndexMap& map, const char* field) {
    std::vector<Index*> result;
    const Ref<IndexList>* list = map.find(Core::TRef<Core::String>(Ref<Core::String>(new Core::String(field))));
    if (list)
        for (auto it = (*list)->begin(); it != (*list)->end(); ++it) result.push_back(it->get());
    return result;
}

TEST(SpaceMapsTest, FieldIndexMapListsTheIndexesOfEachFieldInListOrder) {
    Ref<Index> x = index("x", {"a", "b"});
    Ref<Index> y = index("y", {"b"});
    Ref<Index> twice = index("t", {"c", "c"});
    IndexList list;
    list.append(x.get());
    list.append(y.get());
    list.append(twice.get());
    FieldIndexMap map(&list);
    EXPECT_EQ(3u, map.size());
    EXPECT_EQ((std::vector<Index*>{x.get()}), indexesOf(map, "a"));
    EXPECT_EQ((std::vector<Index*>{x.get(), y.get()}), indexesOf(map, "b"));
    EXPECT_EQ((std::vector<Index*>{twice.get(), twice.get()}), indexesOf(map, "c"));
    EXPECT_TRUE(indexesOf(map, "d").empty());
    EXPECT_EQ(0u, FieldIndexMap(nullptr).size());
}

TEST(SpaceMapsTest, IndexMapKeepsTheLaterIndexOfOneName) {
    IndexMap map;
    Ref<Index> first = index("byName", {"a"});
    Ref<Index> second = index("byName", {"b"});
    map.addIndex(first);
    map.addIndex(second);
    map.addIndex(Ref<Index>());
    ASSERT_EQ(1u, map.size());
    EXPECT_EQ(second.get(), map.find(Core::StringValue("byName"))->get());
}

TEST(SpaceMapsTest, NodeMapCopySharesPairsButNotLaterChanges) {
    auto nodeOf = [](const char* name, uint16_t port) {
        Ref<MemberDescriptor> md(new MemberDescriptor(name, 0x7F000001, port, 5, 0, 1));
        Ref<SpaceMemberDescriptor> smd(
            new SpaceMemberDescriptor("orders", md.get(), SpaceMemberDescriptor::seeder_state));
        return std::make_pair(Core::TRef<MemberDescriptor>(md), Ref<Node>(new LocalNode(smd.get())));
    };
    auto a = nodeOf("a", 1);
    auto b = nodeOf("b", 2);
    NodeMap map;
    map.insert(b.first, b.second);
    map.insert(a.first, a.second);
    Ref<NodeMap> copy = map.copy();
    ASSERT_EQ(2u, copy->size());
    EXPECT_EQ(a.second.get(), copy->begin().value().get());
    EXPECT_EQ(a.second.get(), copy->find(a.first)->get());
    copy->insert(nodeOf("c", 3).first, nodeOf("c", 3).second);
    EXPECT_EQ(2u, map.size());
    EXPECT_EQ(3u, copy->size());
}

}  // namespace
