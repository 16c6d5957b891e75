#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "core/collection/HashMap.h"
#include "core/lang/Decoder.h"
#include "core/services/ioserver/IoObject.h"
#include "core/services/transport/base/Msg.h"
#include "core/system/System.h"
#include "TransportFixtures.h"

using namespace Core;
using xqtest::bytes;
using xqtest::frame;

namespace {

// A logger output that keeps what it is given.
class CapturedLog : public IoObject {
public:
    CapturedLog() : IoObject(1) {}
    Ref<Exception> output(Blob* text) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_text.append(text->getData(), text->getLength());
        m_changed.notify_all();
        return nullptr;
    }
    // Everything logged up to and including a record holding marker.
    std::string waitFor(const std::string& marker) {
        std::unique_lock<std::mutex> guard(m_mutex);
        m_changed.wait_for(guard, std::chrono::seconds(10),
                           [&] { return m_text.find(marker) != std::string::npos; });
        std::string text;
        text.swap(m_text);
        return text;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_text;
};

const StringValue TRANSPORT("transport");

struct FrameLogFixture : public ::testing::Test {
    FrameLogFixture() : log(new CapturedLog()) {
        logger = System::instance()->getSysLogger();
        logger->addModule(TRANSPORT);
        logger->addIoObject(log.get(), LogDefs::ERROR);
        // As the grid does at start-up.
        Msg::addSensitiveSubject(StringValue("gmp.metaspace.authentication"));
        Msg::addSensitiveSubject(StringValue("metaspace.remote.authentication"));
    }
    ~FrameLogFixture() override { logger->removeIoObject(log.get()); }

    // Reads a frame header first, as a connection does, and returns the log.
    std::string readSplit(const std::string& f, LogDefs::Level level) {
        logger->setLevel(TRANSPORT, log.get(), level);
        Decoder decoder(f.data(), f.size());
        Msg msg;
        if (msg.deserializeToAlias(decoder) == 0) {
            EXPECT_EQ(msg.deserializeFromAlias(decoder), -1);
        }
        XQ_LOG(TRANSPORT, LogDefs::FATAL, "end of case");
        return log->waitFor("end of case");
    }

    SysLogger* logger;
    Ref<CapturedLog> log;
};

}  // namespace

TEST_F(FrameLogFixture, BrokenFramesAreDumpedOnlyAtFinestAndNeverWithCredentials) {
    const std::string brokenHeader = bytes({2, 2, 0, 0, 0, 0, 0, 2, 17, 0});

    std::string text = readSplit(brokenHeader, LogDefs::ERROR);
    EXPECT_NE(text.find("[deserialize_failure] "), std::string::npos) << text;
    EXPECT_EQ(text.find("frame dump"), std::string::npos) << text;

    text = readSplit(brokenHeader, LogDefs::FINEST);
    EXPECT_NE(text.find("frame dump"), std::string::npos) << text;

    // A broken body is never shown, whatever it names: only head and header.
    std::string body = frame(Value("space"), Value("payload-bytes"));
    body.resize(body.size() - 3);
    text = readSplit(body, LogDefs::FINEST);
    EXPECT_NE(text.find("frame dump"), std::string::npos) << text;
    EXPECT_NE(text.find("|.....spa|"), std::string::npos) << text;
    EXPECT_EQ(text.find("payload"), std::string::npos) << text;

    // The body names the authentication subject and is cut short.
    Ref<HashMap> auth(new HashMap());
    auth->insert(Value("name"), Value("gmp.metaspace.authentication"));
    auth->insert(Value("credential"), Value("secret"));
    std::string cut = frame(Value("space"), Value(auth));
    cut.resize(cut.size() - 3);
    text = readSplit(cut, LogDefs::FINEST);
    EXPECT_NE(text.find("[deserialize_failure] "), std::string::npos) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;

    // An authentication alias is never dumped.
    std::string authAlias = frame(Value("metaspace.remote.authentication"), Value(1));
    authAlias.resize(authAlias.size() - 2);
    text = readSplit(authAlias, LogDefs::FINEST);
    EXPECT_NE(text.find("[deserialize_failure] "), std::string::npos) << text;
    EXPECT_EQ(text.find("frame dump"), std::string::npos) << text;
}
