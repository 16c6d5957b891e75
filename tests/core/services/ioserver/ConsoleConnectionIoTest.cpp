#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/lang/Blob.h"
#include "core/lang/CoreErrors.h"
#include "core/services/ioserver/ConsoleConnectionIo.h"
#include "core/services/ioserver/IoObject.h"
#include "core/concurrency/Semaphore.h"
#include "core/services/transport/TransportFixtures.h"
#include "core/system/SysLogger.h"
#include "core/system/System.h"

using namespace Core;

namespace {

// Keeps every line it is handed; refuses the line "bad".
class LineRecorder : public InputHandler {
public:
    Ref<Exception> handleInput(IoObject* source, Blob* line) override {
        m_sources.push_back(source);
        m_blobs.push_back(line);
        // The line is NUL-terminated, its length counting the NUL.
        std::string text(line->getData(), line->getLength() - 1);
        EXPECT_EQ('\0', line->getData()[line->getLength() - 1]);
        m_lines.push_back(text);
        if (text == "bad") return XQ_ERROR(CoreErrors::INVALID_ARG, "refused");
        return nullptr;
    }

    std::vector<IoObject*> m_sources;
    std::vector<Blob*> m_blobs;
    std::vector<std::string> m_lines;
};

Ref<Exception> feed(IoObject* io, const std::string& bytes) {
    Ref<Blob> blob(new Blob(bytes.data(), bytes.size()));
    return io->input(blob.get());
}

bool hasFrameFor(const Ref<Exception>& err, const char* function) {
    TVector<Ref<ExceptionFrame>> trace = err->getTrace();
    for (uint64_t i = 0; i < trace.size(); ++i)
        if (trace[i]->getFunction() == function) return true;
    return false;
}

class PlainIo : public IoObject {
public:
    PlainIo() : IoObject(1) {}
    Ref<Exception> output(Blob*) override { return nullptr; }
};

TEST(IoObjectTest, InputGoesOnceToTheHandlerAndItsErrorComesBackTraced) {
    Ref<PlainIo> io(new PlainIo());
    EXPECT_EQ(1, io->getDataType());
    Ref<Blob> data(new Blob("bad", 4));
    // No handler yet: nothing to deliver to, and no error.
    EXPECT_FALSE(io->input(data.get()));

    LineRecorder recorder;
    io->setInputHandler(&recorder);
    Ref<Exception> err = io->input(data.get());
    ASSERT_TRUE(err);
    EXPECT_EQ(CoreErrors::INVALID_ARG, err->getRootCause());
    EXPECT_TRUE(hasFrameFor(err, "input"));
    ASSERT_EQ(1u, recorder.m_blobs.size());
    EXPECT_EQ(data.get(), recorder.m_blobs[0]);
    EXPECT_EQ(io.get(), recorder.m_sources[0]);
}

struct LineCase {
    const char* name;
    uint32_t limit;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
    uint64_t refused;
};

TEST(ConsoleConnectionIoTest, AssemblesLinesOverChunksWithinTheLimit) {
    const std::vector<LineCase> cases = {
        {"split over chunks", 64, {"he", "l", "lo", "\n"}, {"hello"}, 0},
        {"no line end yet", 64, {"abc", "def"}, {}, 0},
        {"editing", 64, {"ab\bc\r\n", "\b\bx\n"}, {"ac", "x"}, 0},
        {"empty lines", 64, {"a\n\nb\n"}, {"a", "", "b"}, 0},
        {"exactly the limit", 4, {"abcd\n"}, {"abcd"}, 0},
        {"backspace makes room", 4, {"abcd\b\bef\n"}, {"abef"}, 0},
        {"over the limit", 4, {"abcde\nok\n"}, {"ok"}, 1},
        {"over the limit across chunks", 4, {"abc", "de", "fg\b\b\b", "h\nok\n"}, {"ok"}, 1},
        {"over-long lines in a row", 2, {"abc\nxyz\nz\n"}, {"z"}, 2},
        {"limit 0 is 1", 0, {"a\nab\nb\n"}, {"a", "b"}, 1},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<ConsoleConnectionIo> io(new ConsoleConnectionIo(nullptr, 1, c.limit));
        LineRecorder recorder;
        io->setInputHandler(&recorder);
        for (const std::string& chunk : c.chunks) EXPECT_FALSE(feed(io.get(), chunk));
        EXPECT_EQ(c.lines, recorder.m_lines);
        EXPECT_EQ(c.refused, io->getRefusedLines());
        for (IoObject* source : recorder.m_sources) EXPECT_EQ(io.get(), source);
        io->setInputHandler(nullptr);
    }
}

TEST(ConsoleConnectionIoTest, RefusedLineStopsTheChunkAndTheNextLineStartsClean) {
    Ref<ConsoleConnectionIo> io(new ConsoleConnectionIo(nullptr, 1, 64));
    LineRecorder recorder;
    io->setInputHandler(&recorder);

    Ref<Exception> err = feed(io.get(), "bad\nskipped\n");
    ASSERT_TRUE(err);
    EXPECT_TRUE(hasFrameFor(err, "input"));
    EXPECT_EQ(std::vector<std::string>({"bad"}), recorder.m_lines);

    EXPECT_FALSE(feed(io.get(), "next\n"));
    EXPECT_EQ(std::vector<std::string>({"bad", "next"}), recorder.m_lines);

    // Without a handler lines are dropped, not kept for a later one.
    io->setInputHandler(nullptr);
    EXPECT_FALSE(feed(io.get(), "lost\n"));
    io->setInputHandler(&recorder);
    EXPECT_FALSE(feed(io.get(), "kept\n"));
    EXPECT_EQ(std::vector<std::string>({"bad", "next", "kept"}), recorder.m_lines);
    io->setInputHandler(nullptr);
}

// An output of its own class beside the consoles: each record it is given
// tells the test that the logger's thread is past the records before it.
class Marker : public IoObject {
public:
    Marker() : IoObject(1) {}
    Ref<Exception> output(Blob*) override {
        m_seen->give();
        return nullptr;
    }
    Ref<Semaphore> m_seen{new Semaphore()};
};

// Consoles come and go with their connections: a closed console leaves the
// logger (nothing keeps it in memory, no log line is sent to it), and a new
// console replaces the previous one as the logger's one console output.
TEST(ConsoleConnectionIoTest, ClosedConsolesLeaveTheLoggerAndTheNewestIsItsOutput) {
    SysLogger* logger = System::instance()->getSysLogger();
    const StringValue module("console_test");
    logger->addModule(module);
    Ref<Marker> marker(new Marker());
    logger->addIoObject(marker.get(), LogDefs::FATAL);

    std::vector<Ref<xqtest::FakeConnection>> closedConnections;
    std::vector<Ref<ConsoleConnectionIo>> closed;
    for (int i = 0; i < 2000; ++i) {
        Ref<xqtest::FakeConnection> connection(
            new xqtest::FakeConnection(nullptr, 0, Connection::DATA_RAW));
        Ref<ConsoleConnectionIo> console(new ConsoleConnectionIo(connection.get(), 1, 64));
        ASSERT_TRUE(logger->ioObjectExists(console.get()));
        ASSERT_FALSE(console->close());
        closedConnections.push_back(connection);
        closed.push_back(console);
    }
    size_t stillHeld = 0;
    for (const Ref<ConsoleConnectionIo>& console : closed)
        if (console->getRefCount() != 1) ++stillHeld;
    EXPECT_EQ(0u, stillHeld) << "closed consoles kept by the logger";

    Ref<xqtest::FakeConnection> firstConnection(
        new xqtest::FakeConnection(nullptr, 0, Connection::DATA_RAW));
    Ref<ConsoleConnectionIo> first(new ConsoleConnectionIo(firstConnection.get(), 1, 64));
    Ref<xqtest::FakeConnection> newestConnection(
        new xqtest::FakeConnection(nullptr, 0, Connection::DATA_RAW));
    Ref<ConsoleConnectionIo> newest(new ConsoleConnectionIo(newestConnection.get(), 1, 64));
    EXPECT_EQ(1, first->getRefCount()) << "the newer console replaces it";
    const int64_t newestHeld = newest->getRefCount();
    EXPECT_GT(newestHeld, 1);
    // Closing the replaced one leaves the newest registered.
    ASSERT_FALSE(first->close());
    EXPECT_TRUE(logger->ioObjectExists(newest.get()));
    EXPECT_EQ(newestHeld, newest->getRefCount());

    // The second record, of a module the consoles do not take, reaches the
    // marker only once the first has gone to every output.
    const StringValue sync("console_test_sync");
    logger->addModule(sync);
    logger->setLevel(sync, newest.get(), LogDefs::DISABLED);
    logger->log(module, LogDefs::FATAL, LogDefs::PLAIN, "test", 1, "test", "fatal line");
    logger->log(sync, LogDefs::FATAL, LogDefs::PLAIN, "test", 2, "test", "sync line");
    ASSERT_FALSE(marker->m_seen->take(5000));
    ASSERT_FALSE(marker->m_seen->take(5000));
    size_t sends = 0;
    for (const Ref<xqtest::FakeConnection>& connection : closedConnections)
        if (!connection->m_sent.empty()) ++sends;
    EXPECT_EQ(0u, sends);
    EXPECT_TRUE(firstConnection->m_sent.empty());
    EXPECT_NE(std::string::npos, newestConnection->m_sent.find("fatal line\r\n"))
        << newestConnection->m_sent;

    ASSERT_FALSE(newest->close());
    EXPECT_FALSE(logger->ioObjectExists(newest.get()));
    EXPECT_EQ(1, newest->getRefCount());
    logger->removeIoObject(marker.get());
    logger->removeModule(module);
    logger->removeModule(sync);
}

}  // namespace
