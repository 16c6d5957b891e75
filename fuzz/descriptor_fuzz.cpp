// libFuzzer target: arbitrary bytes decoded as a member descriptor or a
// space-member descriptor, as they arrive in membership messages. The first
// byte picks the kind. A decoded descriptor must encode, decode again and
// compare equal to itself, and dump without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "common/space/main/MemberDescriptor.h"
#include "common/space/main/SpaceMemberDescriptor.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

namespace {

bool encodable(const MemberDescriptor&) { return true; }
// A short space-member encoding may end before its member descriptor.
bool encodable(const SpaceMemberDescriptor& smd) { return smd.getMemberDescriptor() != nullptr; }

template <class T>
void roundTrip(const uint8_t* data, size_t size) {
    Core::Decoder decoder(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
    Core::Ref<T> first(new T());
    if (first->deserialize(decoder) != 0) return;
    std::ostringstream dump;
    first->streamOut(dump, Core::FORMAT_EXPANDED, 0);
    first->hash(0);
    if (!encodable(*first)) return;
    Core::Encoder encoder;
    encoder.initialize(256);
    first->serialize(encoder);
    Core::Decoder again(encoder.getBuffer(), encoder.getLength());
    Core::Ref<T> second(new T());
    if (second->deserialize(again) != 0) std::abort();
    if (second->compare(first.get()) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (data[0] & 1)
        roundTrip<SpaceMemberDescriptor>(data + 1, size - 1);
    else
        roundTrip<MemberDescriptor>(data + 1, size - 1);
    return 0;
}
