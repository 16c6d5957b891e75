#pragma once

#include "common/space/main/message/MessageItem.h"
#include "core/collection/Map.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/services/basic/MemberId.h"

// The outcome of an invocation on one member: who ran it and either the
// result map (absent when the invocable gave none) or the failure.
class InvocationResult : public Core::Object {
public:
    InvocationResult();
    InvocationResult(const Core::MemberId& memberId, Core::Map* resultMap, Core::Exception* failure);
    ~InvocationResult() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, the member id's items, the map as a HashMap or absent, the
    // failure or absent, end.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;

    const Core::MemberId& getMemberId() const { return m_memberId; }
    Core::Map* getResultMap() const { return m_resultMap.get(); }
    Core::Exception* getFailure() const { return m_failure.get(); }

    static const Core::Type TYPE;
    static const Core::TClass<InvocationResult> CLASS;

private:
    Core::MemberId m_memberId;
    Core::Ref<Core::Map> m_resultMap;
    Core::Ref<Core::Exception> m_failure;

    static const MessageItem<InvocationResult> ITEMS[];
};
