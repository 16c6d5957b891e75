#include <gtest/gtest.h>

#include "common/space/main/EntryFixtures.h"
#include "common/space/main/EntryIdList.h"
#include "common/space/main/EntryList.h"
#include "common/space/main/SiteDefList.h"
#include "support/Wire.h"

namespace {

TEST(ContainerTest, EmptyListsAreTheirHeaderAndTheEndTag) {
    EXPECT_EQ(TestWire::bytes("10 0000000c") + std::string("EntryIdList", 12) + TestWire::bytes("11"),
              TestWire::encode(EntryIdList()));
    EXPECT_EQ(TestWire::bytes("10 0000000a") + std::string("EntryList", 10) + TestWire::bytes("11"),
              TestWire::encode(EntryList()));
    EntryIdList ids;
    ids.push_back(Core::TRef<Core::ResourceId>(TestEntries::makeId(1)));
    ids.push_back(Core::TRef<Core::ResourceId>(TestEntries::makeId(2)));
    std::string bytes = TestWire::encode(ids);
    EntryIdList read;
    ASSERT_EQ(0, TestWire::decode(read, bytes));
    ASSERT_EQ(2u, read.size());
    EXPECT_EQ(2u, read[1]->getNumber());
    // A second element that fails keeps the first.
    bytes[bytes.size() - 2 - 9 - 20] = 0x02;
    EntryIdList broken;
    EXPECT_EQ(-1, TestWire::decode(broken, bytes));
    EXPECT_EQ(1u, broken.size());
}

TEST(ContainerTest, SiteListsKeepTheirOrder) {
    SiteDefList sites;
    sites.push_back(Core::Ref<SiteDef>(new SiteDef()));
    sites.push_back(Core::Ref<SiteDef>(new SiteDef()));
    const std::string bytes = TestWire::encode(sites);
    SiteDefList read;
    ASSERT_EQ(0, TestWire::decode(read, bytes));
    EXPECT_EQ(2u, read.size());
    EXPECT_EQ(bytes, TestWire::encode(read));
}

}  // namespace
