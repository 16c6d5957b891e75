// Two transports in two processes: this test program starts itself again as
// the peer (selected by an environment variable, before any test runs).

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "tests/core/services/transport/tcp/TcpTestSupport.h"

extern char** environ;

using namespace Core;
using namespace TcpTest;

namespace {

const char* const PEER_ENV = "XQ_TCP_TEST_PEER_PORT";
const size_t LARGE = 300000;

// The peer: connects to the port, echoes every "seq" frame, plays the
// scenario back on "script", leaves on "bye". Exit code 0 when all went well.
int runPeer(uint16_t port) {
    CaptureLogger::install();
    Ref<Sink> sink(new Sink());
    Ref<Map> config(new HashMap());
    Ref<TcpTransport> transport(new TcpTransport());
    transport->initialize(config.get());
    if (transport->start()) return 2;
    int rc = 3;
    {
        Ref<UcConnection> conn;
        Ref<Map> p = props({{"ip_address", Value(LOOPBACK)}, {"port", Value(port)},
                            {"rx_buffer_size", Value(uint64_t(1024))}});
        if (!transport->createUcConnection(conn, Connection::DATA_MSG, sink.get(), 0, p.get()) &&
            !conn->connect()) {
            while (true) {
                Ref<ReceiveEvent> ev = sink->next<ReceiveEvent>(10000);
                if (!ev) break;
                StringValue key;
                ev->getKey().asString(key, true);
                if (key == "seq") {
                    if (conn->sendMsg(ev->getKey(), ev->getBody())) break;
                } else if (key == "script") {
                    sendScenario(conn.get(), 100, LARGE, [] {
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    });
                } else if (key == "bye") {
                    rc = 0;
                    break;
                }
            }
            conn->disconnect();
        }
    }
    transport->stop();
    return rc;
}

// Runs before main: the peer never reaches the tests.
const int g_peer = [] {
    const char* port = std::getenv(PEER_ENV);
    if (!port) return 0;
    std::_Exit(runPeer(static_cast<uint16_t>(std::atoi(port))));
}();

TEST(TcpProcessTest, FramesArriveIntactAndInOrderBetweenProcesses) {
    CaptureLogger::install();
    Node a;
    Ref<Server> server = a.listen(1024);

    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) envs.push_back(*e);
    envs.push_back(std::string(PEER_ENV) + "=" + std::to_string(serverPort(server.get())));
    std::vector<char*> envp;
    for (std::string& s : envs) envp.push_back(&s[0]);
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(0, posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()));

    Ref<ConnectEvent> accepted = a.sink->next<ConnectEvent>(10000);
    EXPECT_TRUE(accepted);
    if (accepted) {
        UcConnection* conn = dynamic_cast<UcConnection*>(accepted->getConnection().get());
        // This side to the peer: the echoes prove the peer read each frame whole.
        sendScenario(conn, 0, LARGE, [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
        expectSequence(*a.sink, 0, SCENARIO_FRAMES);
        // The peer to this side.
        EXPECT_OK(conn->sendMsg(Value("script"), Value()));
        expectSequence(*a.sink, 100, SCENARIO_FRAMES);
        EXPECT_OK(conn->sendMsg(Value("bye"), Value()));
        EXPECT_TRUE(a.sink->next<DisconnectEvent>(10000));
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}

}  // namespace
