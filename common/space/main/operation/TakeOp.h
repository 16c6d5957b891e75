#pragma once

#include "common/space/main/operation/Op.h"
#include "core/collection/Map.h"
#include "core/collection/Tuple.h"

// An applied take in tuple form: the removed values by field name.
class TakeOp : public Op {
public:
    TakeOp();
    // An empty map when there is no tuple.
    TakeOp(const Core::StringValue& spaceName, Core::Tuple* oldTuple);
    ~TakeOp() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    Core::Map* getOldTuple() const { return m_oldTuple.get(); }

    static const Core::Type TYPE;
    static const Core::TClass<TakeOp> CLASS;

private:
    Core::Ref<Core::Map> m_oldTuple;
};
