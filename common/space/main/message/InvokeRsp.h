#pragma once

#include "common/space/main/InvocationResult.h"
#include "common/space/main/message/InvokeReq.h"
#include "common/space/main/message/SpaceAck.h"

// The answer to an invocation: the outcome on the member that ran it.
class InvokeRsp : public SpaceAck {
public:
    InvokeRsp();
    InvokeRsp(InvokeReq* request, InvocationResult* result, bool fromRemoteClient);
    ~InvokeRsp() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceRspVisitor* visitor) override;

    // The request answered, on the member that answers; never sent.
    InvokeReq* getRequest() const { return m_request.get(); }
    InvocationResult* getResult() const { return m_result.get(); }
    bool isFromRemoteClient() const { return m_fromRemoteClient; }
    void setFromRemoteClient(bool v) { m_fromRemoteClient = v; }

    static const Core::Type TYPE;
    static const Core::TClass<InvokeRsp> CLASS;

private:
    Core::Ref<InvokeReq> m_request;
    Core::Ref<InvocationResult> m_result;
    bool m_fromRemoteClient;

    static const MessageItem<InvokeRsp> ITEMS[];
};
