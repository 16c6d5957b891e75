#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/lang/Blob.h"
#include "core/lang/CoreErrors.h"
#include "core/services/ioserver/ConsoleConnectionIo.h"
#include "core/services/ioserver/IoObject.h"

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

}  // namespace
