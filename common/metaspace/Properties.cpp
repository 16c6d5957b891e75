#include "common/metaspace/Properties.h"

#include <cstring>

#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

namespace XQ {

const Core::Type Properties::TYPE("Properties");
const Core::TClass<Properties> Properties::CLASS(Properties::TYPE);

namespace {

// The two type names an image may carry, with their terminating zero.
const char* const READABLE_NAMES[] = {"Properties", "TreeMap"};
const uint32_t MAX_NAME_LENGTH = sizeof("Properties");

// Checks the header at the decoder's position before anything is consumed:
// the announced name length is bounded by the longest accepted name and must
// be the length of the name it holds.
bool acceptedHeader(const Core::Decoder& decoder) {
    const char* name = nullptr;
    if (decoder.peekObjectHeader(name) != 0) return false;
    const unsigned char* at =
        reinterpret_cast<const unsigned char*>(decoder.getData()) + decoder.getPosition() + 1;
    const uint32_t length = (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) |
                            (uint32_t(at[2]) << 8) | uint32_t(at[3]);
    if (length > MAX_NAME_LENGTH || std::strlen(name) + 1 != length) return false;
    for (const char* accepted : READABLE_NAMES)
        if (std::strcmp(name, accepted) == 0) return true;
    return false;
}

}  // namespace

Properties::~Properties() { clear(); }

void Properties::serialize(Core::Encoder& encoder) const {
    if (encoder.hasFailed()) return;
    encoder.writeObjectHeader(TYPE.getName());
    const Container& map = getContainer();
    for (Container::ConstIter it = map.begin(); it != map.end() && !encoder.hasFailed(); ++it) {
        it.key().serialize(encoder);
        it.value().serialize(encoder);
    }
    if (!encoder.hasFailed()) encoder.writeEnd();
}

int32_t Properties::deserialize(Core::Decoder& decoder) {
    if (decoder.peekTag() != Core::TAG_OBJECT_HEADER || !acceptedHeader(decoder)) return -1;
    const char* name = nullptr;
    if (decoder.readObjectHeader(name) != 0) return -1;
    for (;;) {
        if (decoder.peekTag() == Core::TAG_END) return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
        Core::Value key;
        if (key.deserialize(decoder, true) != 0) return -1;
        const int32_t tag = decoder.peekTag();
        if (tag < 0 || tag > Core::TAG_END) return -1;
        Core::Value value;
        if (tag == Core::TYPE_NONE) {
            if (decoder.readNone() != 0) return -1;
        } else if (value.deserialize(decoder, true) != 0) {
            return -1;
        }
        getContainer().insert(key, value);
    }
}

void Properties::streamOut(std::ostream&, Core::Format, int) const {}

Core::Ref<Core::Exception> Properties::write(Core::Encoder& encoder) const {
    serialize(encoder);
    if (encoder.hasFailed())
        return XQ_ERROR(Core::CoreErrors::OUT_OF_BOUNDS,
                        "the encoder could not hold the property map");
    return nullptr;
}

}  // namespace XQ
