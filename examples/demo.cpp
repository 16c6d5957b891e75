// The most end-to-end path the system has so far: values and objects are
// written in the grid's wire encoding, read back by type name through the
// registry, cloned and printed, and malformed bytes are refused.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "core/lang/CoreErrors.h"
#include "core/lang/DateTime.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/Exception.h"
#include "core/lang/Utils.h"
#include "core/lang/Value.h"
#include "core/services/basic/MemberId.h"
#include "core/services/basic/ResourceId.h"

namespace {

std::string hex(const Core::Encoder& e) {
    return Core::Utils::hexDump(e.getBuffer(), e.getLength(), "\n", 8);
}

std::string text(const Core::Value& v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

}  // namespace

int main() {
    // A member id as the membership layer makes one, and a request id of it.
    Core::MemberId member(1700000000, (127u << 24) | 1u, 50000, 123);
    Core::Ref<Core::ResourceId> request(new Core::ResourceId(member, 42));

    // An error as a member would send it back in a negative acknowledgement:
    // a trace of frames and the failed request attached.
    Core::Ref<Core::Exception> error = XQ_ERROR(Core::CoreErrors::QUEUE_FULL, "space busy");
    error->trace("Space.cpp", 120, "put");
    error->setObject(request);

    Core::Ref<Core::DateTime> when(new Core::DateTime());
    when->initialize(2016, 2, 7, 14, 5, 9, 45);

    Core::Value values[] = {Core::Value(int32_t(-2)), Core::Value(3.5), Core::Value("hello"),
                            Core::Value(when.get()), Core::Value(error.get())};

    Core::Encoder encoder;
    encoder.initialize(128);
    for (const Core::Value& v : values) v.serialize(encoder);
    if (encoder.hasFailed()) {
        std::fprintf(stderr, "demo: encoding failed\n");
        return 1;
    }
    std::cout << "Wrote " << sizeof values / sizeof values[0] << " values in "
              << encoder.getLength() << " bytes:\n"
              << hex(encoder) << "\n\n";

    Core::Decoder decoder(encoder.getBuffer(), encoder.getLength());
    std::cout << "Read back:\n";
    for (const Core::Value& original : values) {
        Core::Value read;
        if (read.deserialize(decoder, true) != 0 || read.compare(original) != 0) {
            std::fprintf(stderr, "demo: value did not read back\n");
            return 1;
        }
        std::cout << "  " << read.getTypeAsString() << ": " << text(read) << "\n";
    }

    Core::Ref<Core::Object> copy = error->clone();
    std::cout << "\nClone of the error, made through the type registry:\n" << *copy << "\n";
    std::cout << "Attached request id: " << request->toString() << " (member "
              << member.getIpAsStr() << ")\n";

    // Bytes cut short are refused, never over-read.
    Core::Decoder cut(encoder.getBuffer(), encoder.getLength() / 2);
    int ok = 0;
    Core::Value v;
    while (v.deserialize(cut, true) == 0) ++ok;
    std::cout << "\nThe first half of the bytes reads " << ok
              << " whole values and then stops with an error.\n";
    return 0;
}
