#pragma once

#include "core/lang/Value.h"

// The unary value operators. any gives any; none, invalid tags, bools and
// object kinds give none.
//   opMinus: every integer widens to int64 (unsigned operands negate their
//            zero-extended pattern; the smallest int64 stays itself);
//            floating operands give float64 with the sign flipped.
//   opAbs:   int8/16/32 -> int32 (int32's smallest stays itself), int64 ->
//            int64 (its smallest stays itself), unsigned -> uint64 unchanged,
//            floating -> float64 with the sign cleared.
Core::Value opMinus(const Core::Value& operand);
Core::Value opAbs(const Core::Value& operand);
