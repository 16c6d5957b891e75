#pragma once

// Helpers of the tests that check objects' exact wire bytes.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/Object.h"

namespace TestWire {

// "10 00 0e" -> the bytes; anything but hexadecimal digits separates groups.
inline std::string bytes(const char* hex) {
    std::string out;
    int high = -1;
    for (const char* p = hex; *p; ++p) {
        if (!std::isxdigit(static_cast<unsigned char>(*p))) continue;
        const int v = std::isdigit(static_cast<unsigned char>(*p))
                          ? *p - '0'
                          : std::tolower(static_cast<unsigned char>(*p)) - 'a' + 10;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

// The object's serialised form; the encoder must not have dropped anything.
inline std::string encode(const Core::Object& object) {
    Core::Encoder encoder;
    EXPECT_EQ(0, encoder.initialize(64));
    object.serialize(encoder);
    EXPECT_FALSE(encoder.hasFailed());
    return std::string(encoder.getBuffer(), encoder.getLength());
}

// Reads the object from exactly these bytes; the object's own result.
inline int32_t decode(Core::Object& object, const std::string& data) {
    Core::Decoder decoder(data.data(), static_cast<uint32_t>(data.size()));
    return object.deserialize(decoder);
}

}  // namespace TestWire
