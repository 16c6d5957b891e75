#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lang/Blob.h"
#include "core/lang/CoreErrors.h"
#include "core/services/transport/ConnectionIo.h"
#include "core/services/transport/TransportErrors.h"
#include "TransportFixtures.h"

using namespace Core;
using xqtest::FakeConnection;

namespace {

class LineRecorder : public InputHandler {
public:
    Ref<Exception> handleInput(IoObject*, Blob* line) override {
        std::string text(line->getData(), line->getLength());
        // The line arrives as text: its bytes and one NUL.
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\0');
        text.pop_back();
        m_lines.push_back(text);
        if (text == m_refused) return XQ_ERROR(CoreErrors::INVALID_ARG, "unknown command");
        return nullptr;
    }
    std::vector<std::string> m_lines;
    std::string m_refused = "\x01";
};

struct ConnectionIoFixture : public ::testing::Test {
    ConnectionIoFixture()
        : connection(new FakeConnection(nullptr, 0, Connection::DATA_RAW)),
          io(new ConnectionIo(connection.get(), 1)) {
        io->setInputHandler(&lines);
    }

    Ref<Exception> input(const std::string& bytes) {
        Ref<Blob> blob(new Blob(bytes.data(), bytes.size()));
        return io->input(blob.get());
    }
    Ref<Exception> output(const std::string& bytes) {
        Ref<Blob> blob(new Blob(bytes.data(), bytes.size()));
        return io->output(blob.get());
    }

    LineRecorder lines;
    Ref<FakeConnection> connection;
    Ref<ConnectionIo> io;
};

}  // namespace

TEST_F(ConnectionIoFixture, OutputWritesLineFeedsAsCrLf) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb", "a\r\r\nb"},
        {std::string("a\n\0", 3), std::string("a\r\n\0", 4)},
        {"", ""},
    };
    for (const auto& c : cases) {
        connection->m_sent.clear();
        EXPECT_FALSE(output(c.first));
        EXPECT_EQ(connection->m_sent, c.second);
    }

    connection->m_failSend = true;
    Ref<Exception> err = output("x\n");
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getLastCause(), TransportErrors::SOCKET_CLOSED);
    EXPECT_EQ(err->getTraceSize(), 2u);
}

TEST_F(ConnectionIoFixture, InputCollectsEditedLines) {
    struct Case {
        const char* name;
        std::vector<std::string> calls;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"split over calls", {"ls", "\r\n"}, {"ls"}},
        {"backspace", {"lx\bs\n"}, {"ls"}},
        {"backspace on empty line", {"\b\bok\n"}, {"ok"}},
        {"unfinished line stays pending", {"a\nb", "\n"}, {"a", "b"}},
        {"empty line", {"\r\n"}, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines.m_lines.clear();
        for (const std::string& call : c.calls) EXPECT_FALSE(input(call));
        EXPECT_EQ(lines.m_lines, c.expected);
    }
}

TEST_F(ConnectionIoFixture, RefusedLineIsDroppedNotGluedToTheNext) {
    lines.m_refused = "bad";
    Ref<Exception> err = input("bad\nskipped\n");
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getLastCause(), CoreErrors::INVALID_ARG);
    EXPECT_EQ(err->getTraceSize(), 2u);
    // The bytes after the refused line in the same call are not consumed.
    EXPECT_FALSE(input("next\n"));
    EXPECT_EQ(lines.m_lines, (std::vector<std::string>{"bad", "next"}));

    // Without a handler lines are dropped, and nothing is kept of them.
    io->setInputHandler(nullptr);
    EXPECT_FALSE(input("lost\n"));
    io->setInputHandler(&lines);
    EXPECT_FALSE(input("kept\n"));
    EXPECT_EQ(lines.m_lines.back(), "kept");
}

TEST_F(ConnectionIoFixture, CloseDisconnects) {
    EXPECT_FALSE(io->close());
    EXPECT_EQ(connection->m_disconnects, 1);
    connection->m_failSend = true;
    Ref<Exception> err = io->close();
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getTraceSize(), 2u);
}
