#include "core/services/transport/base/Msg.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#include <sstream>

#include "core/lang/BigEndian.h"
#include "core/collection/Map.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/Utils.h"
#include "core/system/Log.h"

namespace Core {

const char* const Msg::MAX_FRAME_SIZE_KEY = "transport.max_frame_size";

namespace {

const StringValue TRANSPORT_MODULE("transport");

// Subjects registered as carrying credentials. Read on every dump check,
// written only while the process starts up.
std::mutex& sensitiveLock() {
    static std::mutex lock;
    return lock;
}
std::vector<std::string>& sensitiveSubjects() {
    static std::vector<std::string>* subjects = new std::vector<std::string>();
    return *subjects;
}

// At most this many bytes of a broken frame are dumped.
constexpr uint32_t DUMP_LIMIT = 512;

uint32_t readBe32(const unsigned char* p) { return BigEndian::read32(p); }

// A record of the frame reader, under the reader's own function name (which
// also prefixes the line on standard error when no logger runs yet).
void logRecord(const char* function, LogDefs::Level level, const std::string& text) {
    if (Log::isEnabled(TRANSPORT_MODULE, level))
        Log::write(TRANSPORT_MODULE, level, XQ_FILE, __LINE__, function, text);
}

std::string failureText() {
    std::ostringstream text;
    text << "[" << CoreErrors::DESERIALIZE_FAILURE << "] ";
    return text.str();
}

std::string hex(uint32_t v) {
    std::ostringstream text;
    text << std::hex << v;
    return text.str();
}

// The broken frame's bytes from the start of the buffer, up to end, for
// diagnosis. Only a running logger at FINEST gets them (never standard
// error), and never when the frame may hold credentials.
void dumpFrame(const char* function, const Decoder& decoder, const Value& header, uint32_t end) {
    if (!Log::m_logger.load(std::memory_order_acquire)) return;
    if (!Log::isEnabled(TRANSPORT_MODULE, LogDefs::FINEST)) return;
    if (Msg::isSensitive(header, decoder.getData(), decoder.getLength())) return;
    uint32_t count = end < decoder.getLength() ? end : decoder.getLength();
    if (count > DUMP_LIMIT) count = DUMP_LIMIT;
    logRecord(function, LogDefs::FINEST,
              failureText() + "frame dump\r\n" + Utils::hexDump(decoder.getData(), count, "\r\n", 8));
}

}  // namespace

void Msg::serialize(Encoder& encoder) const {
    // The encoder writes tagged items only, so the head's eight bytes are
    // taken by four two-byte items and overwritten once the length is known:
    // one pass into one buffer.
    uint32_t start = encoder.getLength();
    for (int i = 0; i < 4; ++i) encoder.writeUint8(0);
    uint32_t afterHead = encoder.getLength();
    m_header.serialize(encoder);
    m_body.serialize(encoder);
    if (encoder.hasFailed() || afterHead - start != HEAD_SIZE) return;

    uint32_t length = encoder.getLength() - afterHead;
    unsigned char* head = reinterpret_cast<unsigned char*>(const_cast<char*>(encoder.getBuffer())) + start;
    const uint32_t words[2] = {MAGIC_NUMBER, length};
    for (int w = 0; w < 2; ++w)
        for (int b = 0; b < 4; ++b) head[w * 4 + b] = static_cast<unsigned char>(words[w] >> (24 - 8 * b));
}

bool Msg::serializeBlobPrefix(Encoder& encoder, uint64_t blobLength) const {
    uint32_t start = encoder.getLength();
    for (int i = 0; i < 4; ++i) encoder.writeUint8(0);
    uint32_t afterHead = encoder.getLength();
    m_header.serialize(encoder);
    // The blob item's tag and a length patched below; its data follows later.
    encoder.writeBlob("", 0);
    if (encoder.hasFailed() || afterHead - start != HEAD_SIZE) return false;
    uint64_t length = uint64_t(encoder.getLength() - afterHead) + blobLength;
    if (blobLength > UINT32_MAX || length > UINT32_MAX) return false;
    unsigned char* p = reinterpret_cast<unsigned char*>(const_cast<char*>(encoder.getBuffer()));
    const uint32_t words[3] = {MAGIC_NUMBER, static_cast<uint32_t>(length),
                               static_cast<uint32_t>(blobLength)};
    const uint32_t at[3] = {start, start + 4, encoder.getLength() - 4};
    for (int w = 0; w < 3; ++w)
        for (int b = 0; b < 4; ++b) p[at[w] + b] = static_cast<unsigned char>(words[w] >> (24 - 8 * b));
    return true;
}

int32_t Msg::readHead(Decoder& decoder, uint32_t& magic, const char* caller) {
    m_next = decoder.getPosition();
    if (decoder.remaining() < HEAD_SIZE) {
        logRecord(caller, LogDefs::ERROR, failureText() + "frame shorter than its head, length=" +
                                              std::to_string(decoder.remaining()));
        return -1;
    }
    magic = readBe32(reinterpret_cast<const unsigned char*>(decoder.getData()) + m_next);
    // The decoder moves past the head whatever it holds.
    decoder.skipRaw(HEAD_SIZE);
    m_next = decoder.getPosition();
    return 0;
}

int32_t Msg::readValue(Decoder& decoder, Value& value) {
    int32_t rc = value.deserialize(decoder, true);
    m_next = decoder.getPosition();
    return rc != 0 ? -1 : 0;
}

int32_t Msg::deserialize(Decoder& decoder) {
    uint32_t magic = 0;
    if (readHead(decoder, magic, "deserialize") != 0) return -1;
    if (magic != MAGIC_NUMBER) {
        logRecord("deserialize", LogDefs::WARNING,
                  "message received from older version or unknown source, bad magic_number=0x" +
                      hex(magic));
        return -1;
    }
    if (readValue(decoder, m_header) != 0 || readValue(decoder, m_body) != 0) {
        logRecord("deserialize", LogDefs::ERROR, failureText());
        return -1;
    }
    return 0;
}

int32_t Msg::deserializeToAlias(Decoder& decoder) {
    uint32_t magic = 0;
    if (readHead(decoder, magic, "deserializeToAlias") != 0) return -1;
    if (magic != MAGIC_NUMBER) {
        logRecord("deserializeToAlias", LogDefs::WARNING, "magic_number=0x" + hex(magic));
        return -1;
    }
    if (readValue(decoder, m_header) != 0) {
        logRecord("deserializeToAlias", LogDefs::ERROR, failureText());
        dumpFrame("deserializeToAlias", decoder, m_header, decoder.getLength());
        return -1;
    }
    return 0;
}

int32_t Msg::deserializeFromAlias(Decoder& decoder) {
    uint32_t bodyStart = decoder.getPosition();
    if (readValue(decoder, m_body) != 0) {
        logRecord("deserializeFromAlias", LogDefs::ERROR, failureText());
        // A body cut short may hide the subject that marks credentials, so
        // only the head and the header are shown.
        dumpFrame("deserializeFromAlias", decoder, m_header, bodyStart);
        return -1;
    }
    return 0;
}

Msg::HeadCheck Msg::checkHead(const void* data, uint64_t available, uint32_t maxFrameSize,
                              uint32_t& magic, uint64_t& frameSize) {
    if (!data || available < HEAD_SIZE) return HEAD_SHORT;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    magic = readBe32(p);
    if (magic != MAGIC_NUMBER) return HEAD_BAD_MAGIC;
    frameSize = static_cast<uint64_t>(readBe32(p + 4)) + HEAD_SIZE;
    if (frameSize > maxFrameSize) return HEAD_TOO_LARGE;
    return HEAD_OK;
}

uint32_t Msg::getMaxFrameSize(const Map* configuration) {
    if (!configuration) return DEFAULT_MAX_FRAME_SIZE;
    const Value* v = configuration->getValue(Value(MAX_FRAME_SIZE_KEY));
    int64_t limit = 0;
    if (!v || v->asInt64(limit, false, true) != 0 || limit <= 0) return DEFAULT_MAX_FRAME_SIZE;
    if (limit > static_cast<int64_t>(UINT32_MAX)) return UINT32_MAX;
    return limit < MIN_FRAME_SIZE ? MIN_FRAME_SIZE : static_cast<uint32_t>(limit);
}

void Msg::addSensitiveSubject(const StringValue& subject) {
    if (subject.isEmpty()) return;
    std::lock_guard<std::mutex> guard(sensitiveLock());
    std::vector<std::string>& subjects = sensitiveSubjects();
    for (const std::string& s : subjects)
        if (s == subject.str()) return;
    subjects.push_back(subject.str());
}

bool Msg::isSensitive(const Value& header, const char* data, uint32_t length) {
    StringValue alias;
    bool isText = header.asString(alias, false) == 0;
    std::lock_guard<std::mutex> guard(sensitiveLock());
    for (const std::string& subject : sensitiveSubjects()) {
        if (isText && alias == subject.c_str()) return true;
        if (data && length >= subject.size() && memmem(data, length, subject.data(), subject.size()))
            return true;
    }
    return false;
}

}  // namespace Core
