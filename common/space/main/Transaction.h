#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/services/basic/ResourceId.h"

// One transaction of a metaspace: its id, the second at which it began and
// its state. The record checks no transitions; its owner sets the state it
// decides. The state does not travel in the serialised form (the system
// space keeps it in the transaction's tuple), so a read record is always
// uncommitted.
class Transaction : public Core::Object {
public:
    enum State : int32_t {
        UNCOMMITTED = 0,
        COMMITTED = 1,
        ROLLED_BACK = 2,
        COMMITTING = 3,
        ROLLING_BACK = 4,
    };

    Transaction();
    // Shares the id.
    explicit Transaction(Core::ResourceId* transactionId);
    ~Transaction() override;

    static const char* getStateAsString(State state);

    const Core::Type& getCommonType() const override { return TYPE; }
    // Object "Transaction": timestamp and id.
    void serialize(Core::Encoder& encoder) const override;
    // 0, or -1 for another name, another tag, or a missing id.
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    int64_t getTimestamp() const { return m_timestamp; }
    void setTimestamp(int64_t timestamp) { m_timestamp = timestamp; }
    State getState() const { return m_state; }
    void setState(State state) { m_state = state; }
    Core::ResourceId* getTransactionId() const { return m_transactionId.get(); }

    static const Core::Type TYPE;
    static const Core::TClass<Transaction> CLASS;

private:
    int64_t m_timestamp;  // second since the epoch; 0 until the owner sets it
    Core::Ref<Core::ResourceId> m_transactionId;
    State m_state;
};
