// libFuzzer target: arbitrary bytes read as a tagged value and as the body of
// a registered object. The decoder sees every byte that arrives from the
// network, so it must reject bad input with an error code, never crash, read
// out of bounds or leak. Whatever it accepts must also encode back to a form
// that decodes to the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/Object.h"
#include "core/lang/Value.h"

namespace {

// Types whose bodies arrive from peers; the first input byte picks one.
// A name that is not registered (yet) is skipped.
const char* const kObjectTypes[] = {"Exception", "Blob", "String", "DateTime", "ResourceId"};
constexpr size_t kObjectTypeCount = sizeof(kObjectTypes) / sizeof(kObjectTypes[0]);

// A failed check must stop the run with the input saved, like a crash, and
// say which property broke.
#define XQ_FUZZ_CHECK(cond)                                                   \
    do {                                                                      \
        if (!(cond)) {                                                        \
            std::fprintf(stderr, "fuzz_decoder: check failed at %s:%d: %s\n", \
                         __FILE__, __LINE__, #cond);                          \
            std::abort();                                                     \
        }                                                                     \
    } while (0)

bool sameBytes(const Core::Encoder& a, const Core::Encoder& b)
{
    return a.getLength() == b.getLength() &&
           (a.getLength() == 0 || std::memcmp(a.getBuffer(), b.getBuffer(), a.getLength()) == 0);
}

void fuzzValue(const char* data, uint32_t size)
{
    Core::Decoder d(data, size);
    Core::Value v;
    if (v.deserialize(d, true) != 0) return;

    Core::Encoder e;
    e.initialize(128);
    v.serialize(e);
    if (e.hasFailed()) return;

    // What a value writes always reads back.
    Core::Decoder d2(e.getBuffer(), e.getLength());
    Core::Value v2;
    XQ_FUZZ_CHECK(v2.deserialize(d2, true) == 0);
    Core::Encoder e2;
    e2.initialize(128);
    v2.serialize(e2);
    XQ_FUZZ_CHECK(!e2.hasFailed());
    // Scalars, texts, blobs and date-times write canonical bytes. Collections
    // need not: hashed ones may iterate in another order once rebuilt, and
    // keys that compare equal across kinds may merge.
    if (v.getType() != Core::TYPE_OBJECT) XQ_FUZZ_CHECK(sameBytes(e, e2));
}

void fuzzObject(const char* data, uint32_t size)
{
    if (size == 0) return;
    const char* name = kObjectTypes[static_cast<uint8_t>(data[0]) % kObjectTypeCount];
    Core::Ref<Core::Object> o = Core::Factory::create(name);
    if (!o) return;

    Core::Decoder d(data + 1, size - 1);
    if (o->deserialize(d) != 0) return;
    // An object read from an end item keeps its defaults, which need not be a
    // valid wire value (a default date-time has day 0); only objects read
    // whole must round-trip.
    if (d.getState() != Core::Decoder::STATE_NORMAL) return;

    std::ostringstream text;
    o->streamOut(text, Core::FORMAT_EXPANDED, 0);

    Core::Encoder e;
    e.initialize(128);
    o->serialize(e);
    if (e.hasFailed()) return;

    // An error may carry any attached object, a hashed collection among them,
    // whose bytes are not canonical (see fuzzValue); the others' are.
    const bool canonical = std::strcmp(name, "Exception") != 0;

    // A clone writes the same bytes as its original.
    Core::Ref<Core::Object> copy = o->clone();
    XQ_FUZZ_CHECK(static_cast<bool>(copy));
    Core::Encoder ec;
    ec.initialize(128);
    copy->serialize(ec);
    XQ_FUZZ_CHECK(!ec.hasFailed() && (!canonical || sameBytes(e, ec)));

    // And what was written reads back into a fresh object unchanged.
    Core::Ref<Core::Object> again = Core::Factory::create(name);
    Core::Decoder d2(e.getBuffer(), e.getLength());
    XQ_FUZZ_CHECK(again->deserialize(d2) == 0);
    Core::Encoder e2;
    e2.initialize(128);
    again->serialize(e2);
    XQ_FUZZ_CHECK(!e2.hasFailed() && (!canonical || sameBytes(e, e2)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Frames are far smaller than this; the cap keeps the length in range.
    if (size > (1u << 24)) return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    const uint32_t length = static_cast<uint32_t>(size);
    fuzzValue(bytes, length);
    fuzzObject(bytes, length);
    return 0;
}
