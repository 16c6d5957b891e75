#pragma once

// A point-to-point connection for tests: counts what is sent on it, keeps
// the raw bytes, and answers every send with a chosen failure (none by
// default).

#include <string>

#include "core/lang/Exception.h"
#include "core/services/transport/base/SendData.h"
#include "core/services/transport/base/UcConnection.h"

namespace TestSupport {

class ScriptedConnection : public Core::UcConnection {
public:
    explicit ScriptedConnection(Core::StringValue failure = Core::StringValue())
        : UcConnection(nullptr, DATA_MSG, nullptr, 0), m_failure(failure) {}
    Core::Ref<Core::Exception> connect() override { return nullptr; }
    Core::Ref<Core::Exception> disconnect() override { return nullptr; }
    Core::Ref<Core::Exception> sendRaw(Core::SendData* data) override {
        ++m_sent;
        m_raw.assign(data->getData(), data->getLength());
        return answer();
    }
    Core::Ref<Core::Exception> sendMsg(const Core::Value&, const Core::Value&) override {
        ++m_sent;
        return answer();
    }
    bool isOutgoing() const override { return false; }
    bool isConnected() const override { return true; }
    void setIsNoBlock(bool) override {}

    int m_sent = 0;
    std::string m_raw;

private:
    Core::Ref<Core::Exception> answer() {
        if (m_failure.isEmpty()) return nullptr;
        return XQ_ERROR(m_failure, "scripted failure");
    }
    Core::StringValue m_failure;
};

}  // namespace TestSupport
