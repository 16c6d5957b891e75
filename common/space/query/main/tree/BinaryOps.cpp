#include "common/space/query/main/tree/BinaryOps.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "core/lang/DateTime.h"
#include "core/lang/String.h"
#include "core/lang/StringValue.h"

namespace {

enum Op {
    OP_PLUS,
    OP_MINUS,
    OP_STAR,
    OP_SLASH,
    OP_MOD,
    OP_AND,
    OP_OR,
    OP_EQ,
    OP_NE,
    OP_LT,
    OP_LE,
    OP_GT,
    OP_GE
};

// Operand classes; the object class is judged later by the held object.
enum Kind { K_BOOL, K_SIGNED, K_UNSIGNED, K_FLOAT, K_OBJECT, K_NONE, K_ANY, K_INVALID };

Kind kindOf(const Core::Value& v) {
    switch (v.getType()) {
        case Core::TYPE_BOOL:
            return K_BOOL;
        case Core::TYPE_INT8:
        case Core::TYPE_INT16:
        case Core::TYPE_INT32:
        case Core::TYPE_INT64:
            return K_SIGNED;
        case Core::TYPE_UINT8:
        case Core::TYPE_UINT16:
        case Core::TYPE_UINT32:
        case Core::TYPE_UINT64:
            return K_UNSIGNED;
        case Core::TYPE_FLOAT32:
        case Core::TYPE_FLOAT64:
            return K_FLOAT;
        case Core::TYPE_OBJECT:
        case Core::TYPE_BLOB:
        case Core::TYPE_STRING:
        case Core::TYPE_DATE_TIME:
            return K_OBJECT;
        case Core::TYPE_NONE:
            return K_NONE;
        case Core::TYPE_ANY:
            return K_ANY;
        default:
            return K_INVALID;
    }
}

bool isNumeric(Kind k) { return k <= K_FLOAT; }

bool isRelation(Op op) { return op >= OP_EQ; }

Core::Value anyValue() {
    Core::Value v;
    v.cast(Core::TYPE_ANY);
    return v;
}

// The relation's answer from a three-way result.
bool holds(Op op, int c) {
    switch (op) {
        case OP_EQ:
            return c == 0;
        case OP_NE:
            return c != 0;
        case OP_LT:
            return c < 0;
        case OP_LE:
            return c <= 0;
        case OP_GT:
            return c > 0;
        case OP_GE:
            return c >= 0;
        default:
            return false;
    }
}

template <class T>
int threeWay(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// ---- text --------------------------------------------------------------------

// A string's text without its terminator.
struct Text {
    const char* data;
    uint64_t length;
};

Text textOf(const Core::String* s) {
    uint64_t n = s->getLength();
    const char* d = s->getData();
    if (!d || n == 0) return {"", 0};
    return {d, n - 1};
}

// Byte order over the shorter length (unsigned bytes), then the shorter first.
int compareText(const Text& a, const Text& b) {
    uint64_t n = a.length < b.length ? a.length : b.length;
    if (n) {
        int c = std::memcmp(a.data, b.data, n);
        if (c) return c < 0 ? -1 : 1;
    }
    return threeWay(a.length, b.length);
}

// The held object's class decides. The exact class is recognised by its
// registered type first: a cross-library dynamic cast compares type names
// and would dominate a string comparison; subclasses still take the cast.
const Core::String* asString(const Core::Object* o) {
    if (o && &o->getCommonType() == &Core::String::TYPE) return static_cast<const Core::String*>(o);
    return dynamic_cast<const Core::String*>(o);
}

const Core::DateTime* asDateTime(const Core::Object* o) {
    if (o && &o->getCommonType() == &Core::DateTime::TYPE)
        return static_cast<const Core::DateTime*>(o);
    return dynamic_cast<const Core::DateTime*>(o);
}

// The text of a non-string operand where it meets a string.
Core::StringValue numberText(const Core::Value& v) {
    switch (kindOf(v)) {
        case K_BOOL:
            return Core::StringValue(v.getBool() ? "true" : "false");
        case K_SIGNED:
            return Core::StringValue(static_cast<long>(v.getInt64()));
        case K_UNSIGNED:
            return Core::StringValue(static_cast<unsigned long>(v.getUint64()));
        case K_FLOAT:
            return Core::StringValue(v.getFloat64());
        default:
            return Core::StringValue();
    }
}

Text textOf(const Core::StringValue& s) { return {s.c_str(), s.length()}; }

// A new string of a's text followed by b's: the one allocation of a
// concatenation.
Core::Value joined(const Text& a, const Text& b) {
    std::string text;
    text.reserve(a.length + b.length);
    text.append(a.data, a.length).append(b.data, b.length);
    return Core::Value(Core::Ref<Core::String>(new Core::String(text.c_str(), text.size() + 1)));
}

// ---- object operands -----------------------------------------------------------

// Left object L against a right operand given as a value of its own kind
// (never none, any or invalid here).
Core::Value objectOp(Op op, const Core::Object* left, const Core::Value& right) {
    const Core::String* ls = asString(left);
    Kind rk = kindOf(right);
    if (op == OP_PLUS) {
        if (!ls) return Core::Value();
        if (rk == K_OBJECT) {
            const Core::String* rs = asString(right.getObject());
            if (!rs) return Core::Value();
            Text a = textOf(ls);
            Text b = textOf(rs);
            // An empty side hands back the other string itself.
            if (b.length == 0) return Core::Value(const_cast<Core::String*>(ls));
            if (a.length == 0) return Core::Value(const_cast<Core::String*>(rs));
            return joined(a, b);
        }
        if (rk == K_BOOL) {
            Text a = textOf(ls);
            const char* t = right.getBool() ? "true" : "false";
            return joined(a, Text{t, std::strlen(t)});
        }
        return Core::Value();
    }
    if (!isRelation(op)) return Core::Value();
    if (ls) {
        if (rk == K_OBJECT) {
            const Core::String* rs = asString(right.getObject());
            if (!rs) return Core::Value();
            return Core::Value(holds(op, compareText(textOf(ls), textOf(rs))));
        }
        Core::StringValue rt = numberText(right);
        return Core::Value(holds(op, compareText(textOf(ls), textOf(rt))));
    }
    const Core::DateTime* ld = asDateTime(left);
    if (ld && rk == K_OBJECT) {
        const Core::DateTime* rd = asDateTime(right.getObject());
        if (!rd) return Core::Value();
        int64_t c = ld->compare(rd);
        return Core::Value(holds(op, c < 0 ? -1 : (c > 0 ? 1 : 0)));
    }
    return Core::Value();
}

// A number on the left, an object on the right.
Core::Value numberObjectOp(Op op, const Core::Value& left, const Core::Object* right) {
    switch (op) {
        case OP_EQ:
        case OP_NE:
            // Symmetric: the object side decides, as when it stands left.
            return objectOp(op, right, left);
        case OP_LT:
        case OP_LE:
        case OP_GT:
        case OP_GE: {
            const Core::String* rs = asString(right);
            if (!rs) return Core::Value();
            Core::StringValue lt = numberText(left);
            return Core::Value(holds(op, compareText(textOf(lt), textOf(rs))));
        }
        default:
            return Core::Value();
    }
}

// ---- numbers -------------------------------------------------------------------

Core::Value logical(Op op, bool a, bool b) {
    return Core::Value(op == OP_AND ? (a && b) : (a || b));
}

Core::Value boolPair(Op op, int32_t a, int32_t b) {
    switch (op) {
        case OP_PLUS:
            return Core::Value(a + b);
        case OP_MINUS:
            return Core::Value(a - b);
        case OP_STAR:
            return Core::Value(a * b);
        case OP_SLASH:
            return b == 0 ? Core::Value() : Core::Value(a / b);
        case OP_MOD:
            return b == 0 ? Core::Value() : Core::Value(a % b);
        case OP_AND:
        case OP_OR:
            return logical(op, a != 0, b != 0);
        default:
            return Core::Value(holds(op, threeWay(a, b)));
    }
}

Core::Value signedPair(Op op, int64_t a, int64_t b) {
    // Sums, differences and products wrap modulo 2^64: computed unsigned.
    const uint64_t ua = static_cast<uint64_t>(a);
    const uint64_t ub = static_cast<uint64_t>(b);
    const bool overflow = a == std::numeric_limits<int64_t>::min() && b == -1;
    switch (op) {
        case OP_PLUS:
            return Core::Value(static_cast<long>(ua + ub));
        case OP_MINUS:
            return Core::Value(static_cast<long>(ua - ub));
        case OP_STAR:
            return Core::Value(static_cast<long>(ua * ub));
        // A zero divisor or the one unrepresentable quotient would trap.
        case OP_SLASH:
            return (b == 0 || overflow) ? Core::Value() : Core::Value(static_cast<long>(a / b));
        case OP_MOD:
            return (b == 0 || overflow) ? Core::Value() : Core::Value(static_cast<long>(a % b));
        case OP_AND:
        case OP_OR:
            return logical(op, a != 0, b != 0);
        default:
            return Core::Value(holds(op, threeWay(a, b)));
    }
}

Core::Value unsignedPair(Op op, uint64_t a, uint64_t b) {
    switch (op) {
        case OP_PLUS:
            return Core::Value(static_cast<unsigned long>(a + b));
        case OP_MINUS:
            return Core::Value(static_cast<unsigned long>(a - b));
        case OP_STAR:
            return Core::Value(static_cast<unsigned long>(a * b));
        case OP_SLASH:
            return b == 0 ? Core::Value() : Core::Value(static_cast<unsigned long>(a / b));
        case OP_MOD:
            return b == 0 ? Core::Value() : Core::Value(static_cast<unsigned long>(a % b));
        case OP_AND:
        case OP_OR:
            return logical(op, a != 0, b != 0);
        default:
            return Core::Value(holds(op, threeWay(a, b)));
    }
}

Core::Value floatPair(Op op, double a, double b) {
    switch (op) {
        case OP_PLUS:
            return Core::Value(a + b);
        case OP_MINUS:
            return Core::Value(a - b);
        case OP_STAR:
            return Core::Value(a * b);
        case OP_SLASH:
            return Core::Value(a / b);
        case OP_MOD:
            return Core::Value();
        // NaN is not zero, so it is true; -0.0 equals 0.0, so it is false.
        case OP_AND:
        case OP_OR:
            return logical(op, a != 0.0, b != 0.0);
        // IEEE relations: every one but != is false with a NaN.
        case OP_EQ:
            return Core::Value(a == b);
        case OP_NE:
            return Core::Value(a != b);
        case OP_LT:
            return Core::Value(a < b);
        case OP_LE:
            return Core::Value(a <= b);
        case OP_GT:
            return Core::Value(a > b);
        default:
            return Core::Value(a >= b);
    }
}

double toDouble(const Core::Value& v, Kind k) {
    switch (k) {
        case K_BOOL:
            return v.getBool() ? 1.0 : 0.0;
        case K_SIGNED:
            return static_cast<double>(v.getInt64());
        case K_UNSIGNED:
            return static_cast<double>(v.getUint64());
        default:
            return v.getFloat64();
    }
}

// Signed operands as their sign-extended two's-complement pattern.
uint64_t toUnsigned(const Core::Value& v, Kind k) {
    switch (k) {
        case K_BOOL:
            return v.getBool() ? 1 : 0;
        case K_SIGNED:
            return static_cast<uint64_t>(v.getInt64());
        default:
            return v.getUint64();
    }
}

int64_t toSigned(const Core::Value& v, Kind k) {
    return k == K_BOOL ? (v.getBool() ? 1 : 0) : v.getInt64();
}

Core::Value numericOp(Op op, const Core::Value& left, Kind lk, const Core::Value& right, Kind rk) {
    if (lk == K_FLOAT || rk == K_FLOAT)
        return floatPair(op, toDouble(left, lk), toDouble(right, rk));
    if (lk == K_UNSIGNED || rk == K_UNSIGNED)
        return unsignedPair(op, toUnsigned(left, lk), toUnsigned(right, rk));
    if (lk == K_SIGNED || rk == K_SIGNED)
        return signedPair(op, toSigned(left, lk), toSigned(right, rk));
    return boolPair(op, left.getBool() ? 1 : 0, right.getBool() ? 1 : 0);
}

// ---- dispatch ------------------------------------------------------------------

Core::Value binary(Op op, const Core::Value& left, const Core::Value& right) {
    const Kind lk = kindOf(left);
    const Kind rk = kindOf(right);
    // The special tags, in this order: the wildcard on the left wins over
    // everything, a null left operand over a wildcard on the right.
    if (lk == K_ANY) return anyValue();
    if (lk == K_NONE || lk == K_INVALID) return Core::Value();
    if (rk == K_ANY) return anyValue();
    if (rk == K_NONE || rk == K_INVALID) return Core::Value();

    if (isNumeric(lk)) {
        if (isNumeric(rk)) return numericOp(op, left, lk, right, rk);
        return numberObjectOp(op, left, right.getObject());
    }
    return objectOp(op, left.getObject(), right);
}

}  // namespace

Core::Value opPlus(const Core::Value& l, const Core::Value& r) { return binary(OP_PLUS, l, r); }
Core::Value opMinus(const Core::Value& l, const Core::Value& r) { return binary(OP_MINUS, l, r); }
Core::Value opStar(const Core::Value& l, const Core::Value& r) { return binary(OP_STAR, l, r); }
Core::Value opSlash(const Core::Value& l, const Core::Value& r) { return binary(OP_SLASH, l, r); }
Core::Value opMod(const Core::Value& l, const Core::Value& r) { return binary(OP_MOD, l, r); }
Core::Value opAnd(const Core::Value& l, const Core::Value& r) { return binary(OP_AND, l, r); }
Core::Value opOr(const Core::Value& l, const Core::Value& r) { return binary(OP_OR, l, r); }
Core::Value opEq(const Core::Value& l, const Core::Value& r) { return binary(OP_EQ, l, r); }
Core::Value opNe(const Core::Value& l, const Core::Value& r) { return binary(OP_NE, l, r); }
Core::Value opLt(const Core::Value& l, const Core::Value& r) { return binary(OP_LT, l, r); }
Core::Value opLe(const Core::Value& l, const Core::Value& r) { return binary(OP_LE, l, r); }
Core::Value opGt(const Core::Value& l, const Core::Value& r) { return binary(OP_GT, l, r); }
Core::Value opGe(const Core::Value& l, const Core::Value& r) { return binary(OP_GE, l, r); }

Core::StringValue operandText(const Core::Value& v) {
    if (kindOf(v) == K_OBJECT) {
        const Core::String* s = asString(v.getObject());
        if (!s) return Core::StringValue();
        const Text t = textOf(s);
        return Core::StringValue(t.data, t.length);
    }
    return numberText(v);
}

bool isDivideOverflow(const Core::Value& left, const Core::Value& right) {
    const Kind lk = kindOf(left);
    const Kind rk = kindOf(right);
    // Only the signed common type can hold the smallest int64: no floating or
    // unsigned operand, and the dividend itself signed.
    if (lk != K_SIGNED || !(rk == K_SIGNED || rk == K_BOOL)) return false;
    return left.getInt64() == std::numeric_limits<int64_t>::min() && toSigned(right, rk) == -1;
}

// The object overloads: the right operand travels as a value of its own kind.
#define XQ_DEFINE_OBJECT_OP(NAME, OP)                                                             \
    Core::Value NAME(const Core::Object* l, const Core::Object* r) {                              \
        return objectOp(OP, l, Core::Value(const_cast<Core::Object*>(r)));                        \
    }                                                                                             \
    Core::Value NAME(const Core::Object* l, double r) { return objectOp(OP, l, Core::Value(r)); } \
    Core::Value NAME(const Core::Object* l, unsigned long r) {                                    \
        return objectOp(OP, l, Core::Value(r));                                                   \
    }                                                                                             \
    Core::Value NAME(const Core::Object* l, long r) { return objectOp(OP, l, Core::Value(r)); }   \
    Core::Value NAME(const Core::Object* l, bool r) { return objectOp(OP, l, Core::Value(r)); }

XQ_DEFINE_OBJECT_OP(opPlus, OP_PLUS)
XQ_DEFINE_OBJECT_OP(opMinus, OP_MINUS)
XQ_DEFINE_OBJECT_OP(opStar, OP_STAR)
XQ_DEFINE_OBJECT_OP(opSlash, OP_SLASH)
XQ_DEFINE_OBJECT_OP(opMod, OP_MOD)
XQ_DEFINE_OBJECT_OP(opAnd, OP_AND)
XQ_DEFINE_OBJECT_OP(opOr, OP_OR)
XQ_DEFINE_OBJECT_OP(opEq, OP_EQ)
XQ_DEFINE_OBJECT_OP(opNe, OP_NE)
XQ_DEFINE_OBJECT_OP(opLt, OP_LT)
XQ_DEFINE_OBJECT_OP(opLe, OP_LE)
XQ_DEFINE_OBJECT_OP(opGe, OP_GE)

#undef XQ_DEFINE_OBJECT_OP
