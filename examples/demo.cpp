// The most end-to-end path the system has so far, on 127.0.0.1: one process
// defines a tuple schema, builds tuples, and sends them as message frames
// over the TCP transport; a second transport receives the frames, rebuilds
// each tuple from the wire encoding, checks it against the schema and keeps
// the ones a filter in the query language selects.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include "common/space/query/filter/SpaceFilter.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/TreeMap.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleAdapter.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Exception.h"
#include "core/model/ObjectHandler.h"
#include "core/services/transport/base/ConnectEvent.h"
#include "core/services/transport/base/ReceiveEvent.h"
#include "core/services/transport/base/Server.h"
#include "core/services/transport/base/UcConnection.h"
#include "core/services/transport/tcp/TcpTransport.h"
#include "core/system/System.h"

using Core::Ref;
using Core::Value;

namespace {

// Keeps the received frames until the main thread takes them; it runs on
// the transport's poll thread, so it only queues.
class Inbox : public Core::ObjectHandler {
public:
    Ref<Core::Exception> handleObject(Core::Object* object, int32_t) override {
        auto* event = dynamic_cast<Core::ReceiveEvent*>(object);
        if (!event) return nullptr;
        std::lock_guard<std::mutex> guard(m_mutex);
        m_bodies.push_back(event->getBody());
        m_ready.notify_all();
        return nullptr;
    }
    void cancelObject(Core::Object*) override {}
    int32_t getDefaultPriority() const override { return 0; }

    bool take(Value& body) {
        std::unique_lock<std::mutex> guard(m_mutex);
        if (!m_ready.wait_for(guard, std::chrono::seconds(10), [&] { return !m_bodies.empty(); }))
            return false;
        body = m_bodies.front();
        m_bodies.pop_front();
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Value> m_bodies;
};

bool failed(const Ref<Core::Exception>& err, const char* what) {
    if (!err) return false;
    std::cerr << "demo: " << what << " failed\n" << err->toString() << "\n";
    return true;
}

Ref<Core::Map> props(std::initializer_list<std::pair<const char*, Value>> entries) {
    Ref<Core::Map> map(new Core::HashMap());
    for (const auto& e : entries) map->insert(Value(e.first), e.second);
    return map;
}

}  // namespace

int main() {
    // Logging as a member sets it up: console at INFO.
    Core::System::instance();

    // The schema of a "trades" space: key id.
    Ref<Core::TupleDef> def(new Core::TupleDef());
    def->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("id", Core::FieldDef::FIELD_LONG)).get());
    def->putFieldDef(
        Ref<Core::FieldDef>(new Core::FieldDef("symbol", Core::FieldDef::FIELD_STRING)).get());
    def->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("qty", Core::FieldDef::FIELD_INTEGER)).get());
    def->putFieldDef(
        Ref<Core::FieldDef>(new Core::FieldDef("price", Core::FieldDef::FIELD_DOUBLE)).get());
    Ref<Core::IndexDef> key(new Core::IndexDef());
    key->addFieldName("id");
    if (failed(def->build(key.get()), "building the schema")) return 1;

    // Two transports on the loopback interface: B listens, A connects.
    Ref<Core::Map> config(new Core::HashMap());
    Ref<Core::TcpTransport> a(new Core::TcpTransport()), b(new Core::TcpTransport());
    if (failed(a->initialize(config.get()), "transport A") || failed(a->start(), "transport A") ||
        failed(b->initialize(config.get()), "transport B") || failed(b->start(), "transport B"))
        return 1;
    Ref<Inbox> inbox(new Inbox());
    Ref<Core::Server> server;
    Ref<Core::Map> listen = props({{"interface", Value("127.0.0.1")}, {"port", Value("0")}});
    if (failed(b->createServer(server, Core::Connection::DATA_MSG, inbox.get(), 0, listen.get()),
               "creating the server") ||
        failed(server->open(false), "listening"))
        return 1;
    const uint16_t port = server->getProperties()->getValue(Value("port"))->getUint16();

    Ref<Core::UcConnection> conn;
    Ref<Core::Map> target =
        props({{"ip_address", Value(0x7F000001u)}, {"port", Value(port)}});
    if (failed(a->createUcConnection(conn, Core::Connection::DATA_MSG, inbox.get(), 0, target.get()),
               "creating the connection") ||
        failed(conn->connect(), "connecting"))
        return 1;
    std::cout << "Transport B listens on 127.0.0.1:" << port << "; transport A is connected.\n";

    // A sends ten trades, each tuple as the body of one frame.
    const char* symbols[] = {"ACME", "BOLT", "ATOM", "CORE", "AXIS"};
    const int count = 10;
    for (int i = 0; i < count; ++i) {
        Ref<Core::TreeMap> values(new Core::TreeMap());
        values->insert(Value("id"), Value(int64_t(1000 + i)));
        values->insert(Value("symbol"), Value(symbols[i % 5]));
        values->insert(Value("qty"), Value(int32_t(50 * (i + 1))));
        values->insert(Value("price"), Value(10.0 + i * 0.25));
        Ref<Core::Tuple> tuple(new Core::Tuple(def.get()));
        if (failed(tuple->fromMap(values.get(), false), "building a tuple")) return 1;
        if (failed(conn->sendMsg(Value("trades"), Value(tuple)), "sending")) return 1;
    }
    std::cout << "A sent " << count << " trades as message frames.\n";

    // B compiles a filter once and applies it to every tuple it receives.
    const char* text = "qty > 100 AND symbol LIKE '^A' AND price < 12.0";
    Ref<SpaceFilter> filter(new SpaceFilter(text));
    if (failed(filter->initialize("trades"), "compiling the filter") ||
        failed(filter->validate(def.get(), key.get()), "checking the filter"))
        return 1;
    std::cout << "B selects with the filter: " << text << "\n";

    int matched = 0;
    for (int i = 0; i < count; ++i) {
        Value body;
        if (!inbox->take(body)) {
            std::cerr << "demo: frame " << i << " did not arrive\n";
            return 1;
        }
        Ref<Core::Tuple> tuple = Ref<Core::Tuple>::share(dynamic_cast<Core::Tuple*>(body.getObject()));
        if (!tuple || failed(tuple->setTupleDef(def.get()), "checking a received tuple")) return 1;
        bool match = false;
        if (failed(filter->evaluate(Core::TupleAdapter(tuple.get(), nullptr), match), "evaluating"))
            return 1;
        if (!match) continue;
        ++matched;
        std::ostringstream json;
        tuple->streamOut(json, Core::FORMAT_JSON, 0);
        std::string line;
        for (char c : json.str())
            if (c != '\n' && c != '\t') line += c;
        std::cout << "  match: " << line << "\n";
    }
    std::cout << matched << " of " << count << " received trades match.\n";

    a->stop();
    b->stop();
    return matched > 0 ? 0 : 1;
}
