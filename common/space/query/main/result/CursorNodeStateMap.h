#pragma once

#include "common/space/query/main/result/CursorNodeState.h"
#include "core/collection/TRbTree.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

// A sorted cursor's positions on every seeder, by the text of the seeder's
// member id.
class CursorNodeStateMap : public Core::Object {
public:
    using States = Core::TMap<Core::StringValue, Core::Ref<CursorNodeState>>;

    CursorNodeStateMap();
    ~CursorNodeStateMap() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, per state in key order the key (string) and the state, end.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;

    void put(const Core::StringValue& memberId, CursorNodeState* state) {
        m_states.insert(memberId, Core::Ref<CursorNodeState>::share(state));
    }
    // Null when there is none for the member.
    CursorNodeState* get(const Core::StringValue& memberId) const;
    uint64_t size() const { return m_states.size(); }
    void setTupleDef(Core::TupleDef* def);

    static const Core::Type TYPE;
    static const Core::TClass<CursorNodeStateMap> CLASS;

private:
    States m_states;
};
