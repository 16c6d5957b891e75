#include "common/space/query/main/tree/UnaryOps.h"

#include <cmath>
#include <cstdint>

namespace {

Core::Value anyValue() {
    Core::Value v;
    v.cast(Core::TYPE_ANY);
    return v;
}

}  // namespace

Core::Value opMinus(const Core::Value& operand) {
    switch (operand.getType()) {
        case Core::TYPE_ANY:
            return anyValue();
        case Core::TYPE_INT8:
        case Core::TYPE_INT16:
        case Core::TYPE_INT32:
        case Core::TYPE_INT64:
            // Negation modulo 2^64: the smallest int64 stays itself.
            return Core::Value(static_cast<long>(0 - static_cast<uint64_t>(operand.getInt64())));
        case Core::TYPE_UINT8:
        case Core::TYPE_UINT16:
        case Core::TYPE_UINT32:
        case Core::TYPE_UINT64:
            return Core::Value(static_cast<long>(0 - operand.getUint64()));
        case Core::TYPE_FLOAT32:
        case Core::TYPE_FLOAT64:
            return Core::Value(-operand.getFloat64());
        // A bool has no negative: like every other unsupported operand
        // (none, objects, invalid tags) it gives none.
        default:
            return Core::Value();
    }
}

Core::Value opAbs(const Core::Value& operand) {
    switch (operand.getType()) {
        case Core::TYPE_ANY:
            return anyValue();
        case Core::TYPE_INT8:
        case Core::TYPE_INT16:
        case Core::TYPE_INT32: {
            // Computed unsigned so that the smallest int32 stays itself
            // instead of overflowing.
            int32_t v = operand.getInt32();
            uint32_t u = static_cast<uint32_t>(v);
            return Core::Value(static_cast<int>(v < 0 ? 0u - u : u));
        }
        case Core::TYPE_INT64: {
            int64_t v = operand.getInt64();
            uint64_t u = static_cast<uint64_t>(v);
            return Core::Value(static_cast<long>(v < 0 ? 0 - u : u));
        }
        case Core::TYPE_UINT8:
        case Core::TYPE_UINT16:
        case Core::TYPE_UINT32:
        case Core::TYPE_UINT64:
            return Core::Value(static_cast<unsigned long>(operand.getUint64()));
        case Core::TYPE_FLOAT32:
        case Core::TYPE_FLOAT64:
            return Core::Value(std::fabs(operand.getFloat64()));
        default:
            return Core::Value();
    }
}
