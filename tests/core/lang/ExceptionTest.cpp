#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/Exception.h"

namespace {

using Core::Exception;
using Core::Ref;
using Core::StringValue;

std::string frameText(const Core::ExceptionFrame& f) {
    std::ostringstream out;
    out << f;
    return out.str();
}

Ref<Exception> failingCall() { return XQ_ERROR(Core::CoreErrors::BAD_OBJECT, "invalid date"); }

Ref<Exception> caller() {
    XQ_RETURN_IF_ERROR(failingCall());
    return nullptr;
}

TEST(ExceptionTest, FramesAndTexts) {
    Ref<Exception> e(new Exception("bad_object", "invalid date", "DateTime.cpp", 12, "initialize"));
    e->addExceptionFrame("", "Tuple.cpp", 40, "setDateTime");
    ASSERT_EQ(e->getTraceSize(), 2u);
    EXPECT_EQ(frameText(*e->getTrace()[0]), "DateTime.cpp: 12: initialize: bad_object - invalid date");
    EXPECT_EQ(frameText(*e->getTrace()[1]), "Tuple.cpp: 40: setDateTime");
    EXPECT_EQ(e->toString(),
              "<Exception>\n1) DateTime.cpp: 12: initialize: bad_object - invalid date\n"
              "2) Tuple.cpp: 40: setDateTime\n</Exception>");

    // A code without message prints no separator.
    Ref<Exception> codeOnly(new Exception("queue_full", "Queue.cpp", 1, "enqueue"));
    EXPECT_EQ(frameText(*codeOnly->getTrace()[0]), "Queue.cpp: 1: enqueue: queue_full");
}

TEST(ExceptionTest, RootAndLastCause) {
    Ref<Exception> e(new Exception("first", "m1", "a.cpp", 1, "f"));
    e->addExceptionFrame("second", "", "b.cpp", 2, "g");
    e->addExceptionFrame("", "c.cpp", 3, "h");
    EXPECT_EQ(e->getRootCause(), "first");
    EXPECT_EQ(e->getRootMsg(), "m1");
    EXPECT_EQ(e->getLastCause(), "second");
    EXPECT_EQ(e->getLastMsg(), "m1");
    Ref<Exception> empty(new Exception());
    EXPECT_TRUE(empty->getRootCause().isEmpty());
    EXPECT_TRUE(empty->getLastMsg().isEmpty());
}

TEST(ExceptionTest, PropagationAddsCallerFrameUnlessNoTrace) {
    Ref<Exception> e = caller();
    ASSERT_TRUE(e);
    ASSERT_EQ(e->getTraceSize(), 2u);
    EXPECT_EQ(e->getTrace()[0]->getFunction(), "failingCall");
    EXPECT_EQ(e->getTrace()[0]->getFile(), "ExceptionTest.cpp");
    EXPECT_EQ(e->getTrace()[1]->getFunction(), "caller");
    EXPECT_TRUE(e->getTrace()[1]->getCause().isEmpty());

    Ref<Exception> quiet(new Exception("code", "x.cpp", 1, "f", true));
    quiet->trace("y.cpp", 2, "g");
    EXPECT_EQ(quiet->getTraceSize(), 1u);
}

TEST(ExceptionTest, CopySharesFramesButNotTrace) {
    Ref<Exception> e(new Exception("code", "x.cpp", 1, "f"));
    Ref<Exception> c = e->copy();
    c->addExceptionFrame("", "y.cpp", 2, "g");
    EXPECT_EQ(e->getTraceSize(), 1u);
    EXPECT_EQ(c->getTraceSize(), 2u);
    EXPECT_EQ(c->getTrace()[0].get(), e->getTrace()[0].get());
}

std::vector<uint8_t> encode(const Core::Object& o) {
    Core::Encoder enc;
    enc.initialize(128);
    o.serialize(enc);
    EXPECT_FALSE(enc.hasFailed());
    return std::vector<uint8_t>(enc.getBuffer(), enc.getBuffer() + enc.getLength());
}

TEST(ExceptionTest, SerializedRoundTrip) {
    Ref<Exception> inner(new Exception("inner", "attached", "i.cpp", 5, "in"));
    Ref<Exception> e(new Exception("space_error", "boom", "s.cpp", 10, "put", true));
    e->addExceptionFrame("", "r.cpp", 20, "run");
    e->setObject(inner);
    auto bytes = encode(*e);

    Core::Decoder d(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    Ref<Exception> back(new Exception());
    ASSERT_EQ(back->deserialize(d), 0);
    EXPECT_EQ(d.remaining(), 0u);
    EXPECT_EQ(back->toString(), e->toString());
    EXPECT_TRUE(back->isNoTrace());
    auto attached = Core::ref_cast<Exception>(back->getObject());
    ASSERT_TRUE(attached);
    EXPECT_EQ(attached->getRootMsg(), "attached");

    // Without an attached object: header, none, bool, five items a frame, end.
    Ref<Exception> bare(new Exception("c", "m", "f.cpp", 1, "fn"));
    auto b = encode(*bare);
    EXPECT_EQ(b[15], 0x00);  // none after the 15-byte header
    EXPECT_EQ(b[16], 0x01);  // bool
    EXPECT_EQ(b.back(), 0x11);
}

TEST(ExceptionTest, FrameCutAfterCodeReadsDefaults) {
    Core::Encoder enc;
    enc.initialize(64);
    enc.writeObjectHeader("Exception");
    enc.writeNone();
    enc.writeBool(false);
    enc.writeString("only_code");
    enc.writeEnd();
    Core::Decoder d(enc.getBuffer(), enc.getLength());
    Ref<Exception> e(new Exception());
    ASSERT_EQ(e->deserialize(d), 0);
    ASSERT_EQ(e->getTraceSize(), 1u);
    auto f = e->getTrace()[0];
    EXPECT_EQ(f->getCause(), "only_code");
    EXPECT_TRUE(f->getMsg().isEmpty());
    EXPECT_TRUE(f->getFile().isEmpty());
    EXPECT_EQ(f->getLine(), 0);
    EXPECT_EQ(d.remaining(), 0u);
}

TEST(ExceptionTest, MalformedInputFails) {
    Core::Encoder other;
    other.initialize(64);
    other.writeObjectHeader("Blob");
    other.writeEnd();
    Core::Decoder d1(other.getBuffer(), other.getLength());
    Ref<Exception> e(new Exception());
    EXPECT_EQ(e->deserialize(d1), -1);

    // Every prefix of a valid encoding fails cleanly or reads a shorter error.
    Ref<Exception> full(new Exception("c", "m", "f.cpp", 1, "fn"));
    full->addExceptionFrame("", "g.cpp", 2, "gn");
    auto bytes = encode(*full);
    for (size_t n = 0; n < bytes.size(); ++n) {
        Core::Decoder d(reinterpret_cast<const char*>(bytes.data()), n);
        Ref<Exception> partial(new Exception());
        EXPECT_EQ(partial->deserialize(d), -1) << n;
    }
}

}  // namespace
