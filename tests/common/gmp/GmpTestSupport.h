#pragma once

// Shared fixtures of the membership tests: a membership front over a started
// TCP transport on 127.0.0.1, with its group initialised and a local member,
// peers that listen on kernel-chosen ports, and a listener that records
// member events.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/gmp/ConnectionManager.h"
#include "common/gmp/DiscoveryManager.h"
#include "common/gmp/Gmp.h"
#include "common/gmp/GmpActor.h"
#include "common/gmp/GmpMessageFactory.h"
#include "common/gmp/MemberEvent.h"
#include "common/gmp/MemberManager.h"
#include "common/gmp/SpaceProcessor.h"
#include "common/gmp/metaspace/Group.h"
#include "common/gmp/metaspace/LocalMember.h"
#include "common/gmp/metaspace/RemoteMember.h"
#include "common/gmp/transport/GmpTransport.h"
#include "common/space/main/MemberDescriptor.h"
#include "core/collection/TreeMap.h"
#include "core/services/transport/base/Dispatcher.h"
#include "tests/core/services/transport/tcp/TcpTestSupport.h"

namespace GmpTest {

using namespace Core;
using TcpTest::LOOPBACK;

// A descriptor at 127.0.0.1:port; the member id's seconds default to the
// port so that distinct ports give distinct, ordered ids.
inline Ref<MemberDescriptor> descriptor(const char* name, uint16_t port, uint32_t weight = 1,
                                        uint64_t seqNum = 0, uint64_t seconds = 100) {
    Ref<MemberDescriptor> md(new MemberDescriptor(name, LOOPBACK, port, seconds, 0, weight));
    md->setSeqNum(seqNum);
    return md;
}

// Records the member events posted to it, in order.
class EventLog : public ObjectHandler {
public:
    Ref<Exception> handleObject(Object* object, int32_t) override {
        std::lock_guard<std::mutex> g(m_mutex);
        if (MemberEvent* e = dynamic_cast<MemberEvent*>(object))
            m_events.push_back(std::string(MemberEvent::getEventAsString(e->getEvent())) + " " +
                               e->getMemberDescriptor()->getMemberName().str());
        m_cond.notify_all();
        return nullptr;
    }
    // Waits until count events are held; false after timeoutMs.
    bool waitFor(size_t count, int timeoutMs = TcpTest::WAIT_MS) {
        std::unique_lock<std::mutex> g(m_mutex);
        return m_cond.wait_for(g, std::chrono::milliseconds(timeoutMs),
                               [&] { return m_events.size() >= count; });
    }
    void cancelObject(Object*) override {}
    int32_t getDefaultPriority() const override { return 0; }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> g(m_mutex);
        std::vector<std::string> out;
        out.swap(m_events);
        return out;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::string> m_events;
};

// A membership front whose actor is not started, so that whatever its timers
// post stays in the actor's queue for the test to take. The local member is
// "local" at 127.0.0.1:1 (nothing connects there).
struct Front {
    Ref<TcpTransport> transport;
    Ref<Dispatcher> dispatcher;
    Ref<Map> config;
    Gmp gmp;
    Ref<MemberDescriptor> localMd;

    explicit Front(int32_t multicast = 0, Map* configuration = nullptr)
        : transport(new TcpTransport()),
          dispatcher(new Dispatcher()),
          config(configuration ? Ref<Map>::share(configuration) : Ref<Map>(new TreeMap())),
          gmp("ms"),
          localMd(descriptor("local", 1)) {
        transport->initialize(config.get());
        EXPECT_OK(transport->start());
        gmp.init(config.get());
        gmp.getMemberManager()->initLocalMember(localMd.get(), config.get());
        group()->setMulticastDiscovery(multicast);
        EXPECT_OK(group()->init(&gmp, nullptr, transport.get(), dispatcher.get()));
        EXPECT_OK(gmp.getDiscoveryManager()->init(&gmp, config.get()));
    }
    ~Front() {
        gmp.stop();
        transport->stop();
    }
    Group* group() { return gmp.getMemberManager()->getGroup(); }
    LocalMember* local() { return gmp.getMemberManager()->getLocalMember(); }
    GmpMessageFactory* factory() { return gmp.getMessageFactory(); }
    GmpTransport* chain() { return group()->getGmpTransport(); }

    // A remote member of the group (not approved, not connected).
    Ref<RemoteMember> remote(MemberDescriptor* md) {
        return Ref<RemoteMember>(new RemoteMember(gmp.getGmpActor(), factory(), group(), md,
                                                  transport.get(), dispatcher.get(), 0));
    }
    // A remote member approved without a connection.
    Ref<RemoteMember> approveRemote(MemberDescriptor* md) {
        Ref<RemoteMember> r = remote(md);
        group()->approveMember(r.get());
        return r;
    }
    // The next object a timer posted to the actor, or null after timeoutMs.
    Ref<Map> nextPosted(int timeoutMs) {
        Ref<Object> object;
        gmp.getGmpActor()->getQueue()->dequeue(object, timeoutMs);
        return ref_cast<Map>(object);
    }
    uint64_t queued() { return gmp.getGmpActor()->getQueue()->getTotalCount(); }
};

inline std::string nameOf(Map* map) {
    const Value* v = map ? map->getValue(Value("name")) : nullptr;
    return v && v->getString() ? std::string(v->getString()->c_str()) : std::string();
}

// A connection that keeps what is sent on it and says whether it is secure.
class Recorder : public UcConnection {
public:
    explicit Recorder(bool secure = false) : UcConnection(nullptr, DATA_MSG, nullptr, 0), m_secure(secure) {}
    Ref<Exception> connect() override { return nullptr; }
    Ref<Exception> disconnect() override {
        ++m_disconnects;
        return nullptr;
    }
    Ref<Exception> sendRaw(SendData*) override { return nullptr; }
    Ref<Exception> sendMsg(const Value&, const Value& body) override {
        m_objects.push_back(Ref<Object>::share(body.getObject()));
        m_sent.push_back(ref_cast<Map>(Ref<Object>::share(body.getObject())));
        return nullptr;
    }
    bool isOutgoing() const override { return m_outgoing; }
    uint32_t getPeerAddress() const override { return m_peer; }
    bool isConnected() const override { return true; }
    void setIsNoBlock(bool) override {}
    bool isSecure() const override { return m_secure; }
    std::string last() const;
    MemberDescriptor* lastDescriptor(const char* key) const {
        return m_sent.empty() ? nullptr
                              : dynamic_cast<MemberDescriptor*>(m_sent.back()->getValue(Value(key))->getObject());
    }
    std::vector<Ref<Map>> m_sent;
    // Everything sent, maps or not (chained messages).
    std::vector<Ref<Object>> m_objects;
    int m_disconnects = 0;
    // Whether this side opened it (a broken one is then repaired from here).
    bool m_outgoing = false;
    // The peer's address, 0 when unknown.
    uint32_t m_peer = 0;

private:
    bool m_secure;
};

inline std::string Recorder::last() const { return m_sent.empty() ? "-" : nameOf(m_sent.back().get()); }


}  // namespace GmpTest
