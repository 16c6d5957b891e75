// libFuzzer target: arbitrary bytes decoded as every class in the type
// registry, the grid's wire records among them (space and member
// definitions, entries, locks, transactions, query and update statements,
// filters, and any message class registered later: the list is read from the
// registry, never written here). Whatever a peer sends is decoded this way,
// so no input may crash, over-read, leak or recurse without bound, and an
// object that decodes must survive being used: dumped in every format,
// hashed, compared with its clone, written, and read back from what it wrote.
//
// An input that starts with an object header naming a registered class is
// decoded as that class, the way a receiver picks the class; any other input
// is decoded as the class its first byte picks, from its second byte on.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/lang/BasicType.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/Object.h"
#include "core/system/Log.h"
#include "core/system/Logger.h"

namespace {

#define XQ_FUZZ_CHECK(cond, name)                                                         \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "fuzz_grid: %s: check failed at %s:%d: %s\n", (name),    \
                         __FILE__, __LINE__, #cond);                                      \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

// Decoding and dumping log at fine levels; nothing is kept here.
class QuietLogger : public Core::Logger {
public:
    bool isLogEnabled(const Core::StringValue&, Core::LogDefs::Level) const override { return false; }
    void log(const Core::StringValue&, Core::LogDefs::Level, Core::LogDefs::Format, const char*, int,
             const char*, const std::string&) override {}
};

const std::vector<const char*>& classNames() {
    static const std::vector<const char*> names = [] {
        Core::Log::m_logger = new QuietLogger();
        return Core::Factory::getNames();
    }();
    return names;
}

// The registered class an object header at the start of data names, or null.
const char* headerClass(const char* data, uint32_t size) {
    Core::Decoder d(data, size);
    const char* name = nullptr;
    if (d.peekTag() != Core::TAG_OBJECT_HEADER || d.peekObjectHeader(name) != 0 || !name)
        return nullptr;
    return Core::Factory::lookup(name) ? name : nullptr;
}

void use(const char* name, Core::Object* object, const Core::Decoder& decoder) {
    for (int format = Core::FORMAT_COMPACT; format <= Core::FORMAT_JSON + 1; ++format) {
        std::ostringstream text;
        object->streamOut(text, static_cast<Core::Format>(format), 1);
    }
    object->hash(0);
    object->compare(object);

    Core::Encoder written;
    written.initialize(128);
    object->serialize(written);

    Core::Ref<Core::Object> copy = object->clone();
    if (copy) {
        copy->compare(object);
        object->compare(copy.get());
        std::ostringstream text;
        copy->streamOut(text, Core::FORMAT_EXPANDED, 0);
        Core::Encoder copied;
        copied.initialize(128);
        copy->serialize(copied);
    }

    // An object read from an end item keeps defaults that need not be a
    // valid wire value, so only objects read whole must read back.
    if (written.hasFailed() || decoder.getState() != Core::Decoder::STATE_NORMAL) return;
    Core::Ref<Core::Object> again = Core::Factory::create(name);
    XQ_FUZZ_CHECK(static_cast<bool>(again), name);
    Core::Decoder reread(written.getBuffer(), written.getLength());
    XQ_FUZZ_CHECK(again->deserialize(reread) == 0, name);
    Core::Encoder rewritten;
    rewritten.initialize(128);
    again->serialize(rewritten);
    XQ_FUZZ_CHECK(!rewritten.hasFailed(), name);
    again->compare(object);
}

void decodeAs(const char* name, const char* data, uint32_t size) {
    Core::Ref<Core::Object> object = Core::Factory::create(name);
    if (!object) return;
    Core::Decoder decoder(data, size);
    if (object->deserialize(decoder) != 0) return;
    use(name, object.get(), decoder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<const char*>& names = classNames();
    // Frames are far smaller than this; the cap keeps the length in range.
    if (size == 0 || size > (1u << 20) || names.empty()) return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    const uint32_t length = static_cast<uint32_t>(size);
    if (const char* name = headerClass(bytes, length)) {
        decodeAs(name, bytes, length);
    } else {
        decodeAs(names[static_cast<uint8_t>(bytes[0]) % names.size()], bytes + 1, length - 1);
    }
    return 0;
}
