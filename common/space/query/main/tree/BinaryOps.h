#pragma once

#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/lang/Value.h"

// The binary value operators of query evaluation. Pure functions: they never
// fail and never build an error; a combination without a meaning yields a
// none value. Promotion of two numeric operands:
//   bool/bool -> int32 for arithmetic (0/1 values), bool for relations;
//   any signed with bool or signed -> int64;
//   any unsigned with a non-floating -> uint64 (signed operands as their
//   two's-complement pattern); any floating -> float64.
// Special tags, in this order: left any -> any; left none or invalid ->
// none; right any -> any; right none or invalid -> none.
// Strings meet numbers through the number's text; relations on strings use
// the byte order; date-times compare with date-times only.
//
// Integer division and remainder need a non-zero divisor (the caller checks
// it and reports "divide by zero"). The smallest int64 divided by, or taken
// modulo, -1 yields none instead of trapping; callers that report operand
// errors test it first with isDivideOverflow.

Core::Value opPlus(const Core::Value& left, const Core::Value& right);
Core::Value opMinus(const Core::Value& left, const Core::Value& right);
Core::Value opStar(const Core::Value& left, const Core::Value& right);
Core::Value opSlash(const Core::Value& left, const Core::Value& right);
Core::Value opMod(const Core::Value& left, const Core::Value& right);
Core::Value opAnd(const Core::Value& left, const Core::Value& right);
Core::Value opOr(const Core::Value& left, const Core::Value& right);
Core::Value opEq(const Core::Value& left, const Core::Value& right);
Core::Value opNe(const Core::Value& left, const Core::Value& right);
Core::Value opLt(const Core::Value& left, const Core::Value& right);
Core::Value opLe(const Core::Value& left, const Core::Value& right);
Core::Value opGt(const Core::Value& left, const Core::Value& right);
Core::Value opGe(const Core::Value& left, const Core::Value& right);

// The text a number or bool operand is compared by where it meets a string
// ("true", "-5", the double's decimal form); a string's own text; empty for
// anything else.
Core::StringValue operandText(const Core::Value& v);

// Whether opSlash / opMod of these operands would divide the smallest int64
// by -1 (the one integer quotient that cannot be represented).
bool isDivideOverflow(const Core::Value& left, const Core::Value& right);

// Object overloads: the left operand is the object of an object-tagged value
// (a Core::String, a Core::DateTime, another object or null), the right one
// the other operand as its own kind. opPlus concatenates strings (and a bool's
// text); the relations compare strings in byte order, a string with a number's
// or bool's text, and date-times with date-times; the rest give none. The
// results of a relation are bool values.
#define XQ_DECLARE_OBJECT_OP(NAME)                                         \
    Core::Value NAME(const Core::Object* left, const Core::Object* right); \
    Core::Value NAME(const Core::Object* left, double right);              \
    Core::Value NAME(const Core::Object* left, unsigned long right);       \
    Core::Value NAME(const Core::Object* left, long right);                \
    Core::Value NAME(const Core::Object* left, bool right);

XQ_DECLARE_OBJECT_OP(opPlus)
XQ_DECLARE_OBJECT_OP(opMinus)
XQ_DECLARE_OBJECT_OP(opStar)
XQ_DECLARE_OBJECT_OP(opSlash)
XQ_DECLARE_OBJECT_OP(opMod)
XQ_DECLARE_OBJECT_OP(opAnd)
XQ_DECLARE_OBJECT_OP(opOr)
XQ_DECLARE_OBJECT_OP(opEq)
XQ_DECLARE_OBJECT_OP(opNe)
XQ_DECLARE_OBJECT_OP(opLt)
XQ_DECLARE_OBJECT_OP(opLe)
XQ_DECLARE_OBJECT_OP(opGe)

#undef XQ_DECLARE_OBJECT_OP
