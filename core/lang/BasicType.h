#pragma once

#include <cstdint>

namespace Core {

// Kinds of Core::Value; each kind number is also the tag of its item in the
// tagged encoding.
enum BasicType : int32_t {
    TYPE_ANY = -1,
    TYPE_NONE = 0,
    TYPE_BOOL = 1,
    TYPE_INT8 = 2,
    TYPE_INT16 = 3,
    TYPE_INT32 = 4,
    TYPE_INT64 = 5,
    TYPE_UINT8 = 6,
    TYPE_UINT16 = 7,
    TYPE_UINT32 = 8,
    TYPE_UINT64 = 9,
    TYPE_FLOAT32 = 10,
    TYPE_FLOAT64 = 11,
    TYPE_OBJECT = 12,
    TYPE_BLOB = 13,
    TYPE_STRING = 14,
    TYPE_DATE_TIME = 15,
};

// Item tags beyond the value kinds.
enum ItemTag : int32_t {
    TAG_OBJECT_HEADER = 16,
    TAG_END = 17,
};

}  // namespace Core
