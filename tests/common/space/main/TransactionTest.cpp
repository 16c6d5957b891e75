#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/space/main/Transaction.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/services/basic/ResourceId.h"
#include "EntryFixtures.h"
#include "support/Wire.h"

using Core::Decoder;
using Core::Encoder;
using Core::Ref;
using Core::ResourceId;

namespace {

using TestWire::encode;
using TestEntries::decodeWhole;

const std::string kHeader("\x10\0\0\0\x0C" "Transaction\0", 17);
const std::string kStamp("\x05\0\0\0\0\x65\x53\xF1\0", 9);  // 1700000000

Ref<ResourceId> makeId() {
    return Ref<ResourceId>(new ResourceId(Core::MemberId(1700000000, 0x0A000001, 9000, 5), 0x77));
}

}  // namespace

TEST(TransactionTest, StateDoesNotTravel) {
    Ref<ResourceId> id = makeId();
    Transaction transaction(id.get());
    EXPECT_EQ(Transaction::UNCOMMITTED, transaction.getState());
    EXPECT_EQ(0, transaction.getTimestamp());
    transaction.setTimestamp(1700000000);
    transaction.setState(Transaction::COMMITTED);
    const std::string bytes = encode(transaction);
    EXPECT_EQ(kHeader + kStamp + encode(*id) + "\x11", bytes);

    Ref<Transaction> back = Core::ref_cast<Transaction>(Core::Factory::create("Transaction"));
    ASSERT_TRUE(back);
    EXPECT_EQ(nullptr, back->getTransactionId());
    ASSERT_EQ(0, decodeWhole(*back, bytes));
    EXPECT_EQ(Transaction::UNCOMMITTED, back->getState());
    EXPECT_EQ(1700000000, back->getTimestamp());
    EXPECT_EQ(0, back->getTransactionId()->compare(id.get()));
}

TEST(TransactionTest, StateTexts) {
    struct Case {
        int32_t state;
        const char* text;
    } cases[] = {{0, "uncommitted"}, {1, "committed"}, {2, "rolled_back"}, {3, "committing"},
                 {4, "rolling_back"}, {5, "bad_state"}, {-1, "bad_state"}};
    for (const Case& c : cases)
        EXPECT_STREQ(c.text, Transaction::getStateAsString(static_cast<Transaction::State>(c.state)));
}

TEST(TransactionTest, TheIdIsRequired) {
    const std::string id = encode(*makeId());
    struct Case {
        const char* what;
        std::string bytes;
        int32_t rc;
    } cases[] = {
        {"end where the timestamp is due", kHeader + "\x11", -1},
        {"end where the id is due", kHeader + kStamp + "\x11", -1},
        {"none for the id", kHeader + kStamp + std::string(1, '\0') + "\x11", -1},
        {"timestamp as int32", kHeader + std::string("\x04\0\0\0\x01", 5) + id + "\x11", -1},
        {"another name", std::string("\x10\0\0\0\x0C" "Transactiom\0", 17) + kStamp + id + "\x11", -1},
        {"items appended by a newer writer", kHeader + kStamp + id + std::string("\x01\x01", 2) + id + "\x11", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Transaction back;
        EXPECT_EQ(c.rc, decodeWhole(back, c.bytes));
    }
}

TEST(TransactionTest, DumpIndentsEveryLine) {
    Ref<ResourceId> id = makeId();
    Transaction transaction(id.get());
    transaction.setTimestamp(-5);
    transaction.setState(Transaction::ROLLING_BACK);
    std::ostringstream out;
    transaction.streamOut(out, Core::FORMAT_COMPACT, 1);
    EXPECT_EQ("\t<Transaction>\n"
              "\t\t<transaction_id> " + id->toString().str() + " </transaction_id>\n"
              "\t\t<state> rolling_back </state>\n"
              "\t\t<timestamp> -5 </timestamp>\n"
              "\t</Transaction>",
              out.str());
}
