#include <gtest/gtest.h>

#include "common/space/main/SpaceErrors.h"
#include "common/space/main/WellKnownIds.h"

namespace {

// Peers recognise failures by these texts, so the ones that differ from
// their constant's name are pinned here.
TEST(SpaceErrorsTest, TextsThatDifferFromTheirNames) {
    struct Case {
        const Core::StringValue& code;
        const char* text;
    } cases[] = {
        {SpaceErrors::ENTRY_BAD_STATE, "bad_entry_state"},
        {SpaceErrors::VIEW_NUM_MISMATCH, "view_number_mismatch"},
        {SpaceErrors::BAD_INSTANCE_NUM, "bad_instance_number"},
        {SpaceErrors::PERSISTER_FAILURE, "persistence_failure"},
        {SpaceErrors::ROUTER_TIMEOUT, "router_on_write_timeout"},
        {SpaceErrors::BAD_REQUEST_STATE, "illegal_request_state"},
        {SpaceErrors::UNEXPECTED_MSG, "unexpected_message"},
        {SpaceErrors::BAD_REQUEST, "bad request"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.code, c.text) << c.text;
}

TEST(SpaceErrorsTest, AnyIdIsOneObjectWithItsFields) {
    EXPECT_EQ(ANY_ENTRY_ID, ANY_TRANSACTION_ID);
    EXPECT_EQ(ANY_ENTRY_ID, ANY_LOCK_ID);
    EXPECT_EQ(ANY_ENTRY_ID, ANY_LISTENER_ID);
    EXPECT_EQ(ANY_LOCK_ID->getId().getPort(), 65535);
    EXPECT_EQ(ANY_LOCK_ID->getId().getAddress(), 0u);
    EXPECT_EQ(ANY_LOCK_ID->getNumber(), 0u);

    Core::ResourceId same(Core::MemberId(0, 0, 65535, 0), 0);
    EXPECT_EQ(ANY_LOCK_ID->compare(&same), 0);
}

}  // namespace
