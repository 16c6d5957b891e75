#pragma once

// Stand-ins for the two ends a connection talks to: a handler that records
// what it is given, and a connection that records what it is asked to send.

#include <string>
#include <vector>

#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/model/ObjectHandler.h"
#include "core/services/transport/TransportErrors.h"
#include "core/services/transport/base/Msg.h"
#include "core/services/transport/base/ReceiveEvent.h"
#include "core/services/transport/base/SendData.h"
#include "core/services/transport/base/UcConnection.h"

namespace xqtest {

class RecordingHandler : public Core::ObjectHandler {
public:
    struct Delivery {
        Core::Ref<Core::Object> object;
        int32_t priority;
    };

    Core::Ref<Core::Exception> handleObject(Core::Object* object, int32_t priority) override {
        m_deliveries.push_back({Core::Ref<Core::Object>::share(object), priority});
        if (m_refuse) return XQ_ERROR(Core::CoreErrors::QUEUE_FULL, "refused");
        return nullptr;
    }
    void cancelObject(Core::Object* object) override { m_cancelled.push_back(object); }
    int32_t getDefaultPriority() const override { return 0; }

    Core::ReceiveEvent* receiveEvent(size_t i) const {
        return dynamic_cast<Core::ReceiveEvent*>(m_deliveries.at(i).object.get());
    }

    std::vector<Delivery> m_deliveries;
    std::vector<Core::Object*> m_cancelled;
    bool m_refuse = false;
};

class FakeConnection : public Core::UcConnection {
public:
    FakeConnection(Core::ObjectHandler* handler, int32_t priority,
                   DataFormat format = DATA_MSG)
        : Core::UcConnection(nullptr, format, handler, priority) {}

    Core::Ref<Core::Exception> connect() override { return nullptr; }
    Core::Ref<Core::Exception> disconnect() override {
        ++m_disconnects;
        if (m_failSend) return XQ_ERROR(Core::TransportErrors::SOCKET_CLOSED, "");
        return nullptr;
    }
    Core::Ref<Core::Exception> sendRaw(Core::SendData* data) override {
        if (m_failSend) return XQ_ERROR(Core::TransportErrors::SOCKET_CLOSED, "");
        m_sent.append(data->getData(), data->getLength());
        return nullptr;
    }
    Core::Ref<Core::Exception> sendMsg(const Core::Value&, const Core::Value&) override {
        return nullptr;
    }
    bool isOutgoing() const override { return false; }
    bool isConnected() const override { return true; }
    void setIsNoBlock(bool) override {}

    std::string m_sent;
    int m_disconnects = 0;
    bool m_failSend = false;
};

// One encoded frame.
inline std::string frame(const Core::Value& header, const Core::Value& body) {
    Core::Encoder encoder;
    encoder.initialize(16);
    Core::Msg(header, body).serialize(encoder);
    return std::string(encoder.getBuffer(), encoder.getLength());
}

inline std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

}  // namespace xqtest
