#include "common/space/query/filter/CompiledFilter.h"

#include <pcre.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/lang/BigEndian.h"
#include "common/space/query/main/tree/AndNode.h"
#include "common/space/query/main/tree/BetweenNode.h"
#include "common/space/query/main/tree/BinaryOps.h"
#include "common/space/query/main/tree/GroupNode.h"
#include "common/space/query/main/tree/IdentifierNode.h"
#include "common/space/query/main/tree/LikeNode.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/OrNode.h"
#include "common/space/query/main/tree/QueryNodeList.h"
#include "common/space/query/main/tree/RangeNode.h"
#include "core/collection/FieldDef.h"
#include "core/collection/FieldDefList.h"
#include "core/collection/Tuple.h"
#include "core/lang/String.h"

namespace {

// A part's answer: false, true, none (a null operand), or "take the tree":
// the part failed or its value is not one of the three.
enum Answer : uint8_t { A_FALSE = 0, A_TRUE = 1, A_NONE = 2, A_TREE = 3 };

inline Answer truth(bool b) { return b ? A_TRUE : A_FALSE; }

uint32_t get16(const unsigned char* p) { return Core::BigEndian::read16(p); }
uint32_t get32(const unsigned char* p) { return Core::BigEndian::read32(p); }
uint64_t get64(const unsigned char* p) { return Core::BigEndian::read64(p); }

// Where each field's slot lies: the slot sizes by position as the image lays
// them out, and the offsets they have when every field before is present.
struct Layout {
    std::vector<uint32_t> slotSize;
    std::vector<uint32_t> fullOffset;
};

// One tuple's image as the parts read it. Slots are found from the presence
// bitmap; when the fields before one are all present (the usual case) its
// offset is fixed by the definition.
class Row {
public:
    Row(const Core::Tuple& tuple, const Layout& layout)
        : m_image(reinterpret_cast<const unsigned char*>(tuple.getImage())),
          m_size(tuple.getImageSize()),
          m_layout(layout) {
        if (!m_image || m_size < 8) {
            m_image = nullptr;
            return;
        }
        m_bitmapBytes = static_cast<uint32_t>((uint64_t(get32(m_image + 4)) + 7) / 8);
        if (8 + uint64_t(m_bitmapBytes) > m_size) {
            m_image = nullptr;
            return;
        }
        // The leading run of present fields.
        const unsigned char* bits = m_image + 8;
        uint32_t i = 0;
        while (i < m_bitmapBytes && bits[i] == 0xFF) ++i;
        m_leading = i * 8;
        if (i < m_bitmapBytes) m_leading += static_cast<uint32_t>(__builtin_ctz(~unsigned(bits[i])));
    }

    bool readable() const { return m_image != nullptr; }

    // The slot of the field at pos, or null when it is absent (or would run
    // past the image).
    const unsigned char* slot(uint32_t pos, uint32_t size) const {
        if (uint64_t(pos) >= uint64_t(m_bitmapBytes) * 8) return nullptr;
        if (!((m_image[8 + pos / 8] >> (pos % 8)) & 1)) return nullptr;
        uint64_t offset;
        if (pos <= m_leading && pos < m_layout.fullOffset.size()) {
            offset = 8 + uint64_t(m_bitmapBytes) + m_layout.fullOffset[pos];
        } else {
            offset = 8 + uint64_t(m_bitmapBytes);
            const uint32_t count = static_cast<uint32_t>(m_layout.slotSize.size());
            for (uint32_t i = 0; i < pos; ++i)
                if (i < count && ((m_image[8 + i / 8] >> (i % 8)) & 1)) offset += m_layout.slotSize[i];
        }
        if (offset + size > m_size) return nullptr;
        return m_image + offset;
    }

    // The text of a string slot, up to its terminator; false when it is not
    // terminated inside its stored length (the tree reads none then).
    bool text(const unsigned char* slot, const char*& data, uint64_t& length) const {
        const uint64_t offset = get32(slot);
        const uint64_t stored = get32(slot + 4);
        if (offset + stored > m_size) return false;
        data = reinterpret_cast<const char*>(m_image + offset);
        length = strnlen(data, stored);
        return length < stored;
    }

private:
    const unsigned char* m_image;
    uint32_t m_size;
    uint32_t m_bitmapBytes = 0;
    uint32_t m_leading = 0;
    const Layout& m_layout;
};

struct Context {
    const Row& row;
    const Core::TupleAdapter& adapter;
};

class Part {
public:
    virtual ~Part() = default;
    virtual Answer eval(const Context& context) const = 0;
    // Whether evaluation may fail or take the tree for this definition.
    bool fallible = false;
    // A rough cost, to test cheap operands first where order is free.
    int cost = 1;
};

using PartPtr = std::unique_ptr<Part>;

// A part evaluated through the tree.
class TreePart : public Part {
public:
    explicit TreePart(const QueryNode* node) : m_node(node) {
        fallible = true;
        cost = 100;
    }
    Answer eval(const Context& context) const override {
        Core::Value value;
        if (m_node->visit(context.adapter, value)) return A_TREE;
        if (value.isNone()) return A_NONE;
        if (value.getType() == Core::TYPE_BOOL) return truth(value.getBool());
        return A_TREE;
    }

private:
    const QueryNode* m_node;
};

// ---- fields -----------------------------------------------------------------

enum Domain { D_SIGNED, D_UNSIGNED, D_DOUBLE };

struct Field {
    uint32_t pos = 0;
    uint32_t size = 0;
    Core::FieldDef::Type type = Core::FieldDef::FIELD_NONE;
};

bool isNumericField(Core::FieldDef::Type t) {
    return t >= Core::FieldDef::FIELD_BOOL && t <= Core::FieldDef::FIELD_DOUBLE;
}

bool isUnsignedField(Core::FieldDef::Type t) {
    return t >= Core::FieldDef::FIELD_UINT8 && t <= Core::FieldDef::FIELD_UINT64;
}

bool isFloatField(Core::FieldDef::Type t) {
    return t == Core::FieldDef::FIELD_FLOAT || t == Core::FieldDef::FIELD_DOUBLE;
}

// The slot's value as a signed, unsigned (two's complement for signed) or
// floating number, as the value operators promote it.
template <Domain D>
inline auto readNumber(const unsigned char* p, Core::FieldDef::Type type) {
    using Out = std::conditional_t<D == D_DOUBLE, double,
                                   std::conditional_t<D == D_UNSIGNED, uint64_t, int64_t>>;
    switch (type) {
        case Core::FieldDef::FIELD_BOOL: return Out(p[0] != 0 ? 1 : 0);
        case Core::FieldDef::FIELD_CHAR: return Out(static_cast<int8_t>(p[0]));
        case Core::FieldDef::FIELD_SHORT: return Out(static_cast<int16_t>(get16(p)));
        case Core::FieldDef::FIELD_INTEGER: return Out(static_cast<int32_t>(get32(p)));
        case Core::FieldDef::FIELD_LONG: return Out(static_cast<int64_t>(get64(p)));
        case Core::FieldDef::FIELD_UINT8: return Out(p[0]);
        case Core::FieldDef::FIELD_UINT16: return Out(get16(p));
        case Core::FieldDef::FIELD_UINT32: return Out(get32(p));
        case Core::FieldDef::FIELD_UINT64: return Out(get64(p));
        case Core::FieldDef::FIELD_FLOAT: {
            const uint32_t bits = get32(p);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return Out(static_cast<double>(f));
        }
        default: {
            const uint64_t bits = get64(p);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return Out(d);
        }
    }
}

template <class T>
inline bool relation(int32_t op, T a, T b) {
    switch (op) {
        case RangeNode::GT: return a > b;
        case RangeNode::GTE: return a >= b;
        case RangeNode::LT: return a < b;
        case RangeNode::LTE: return a <= b;
        case RangeNode::EQ: return a == b;
        default: return a != b;  // NEQ
    }
}

// A numeric field against a numeric literal, both in domain D.
template <Domain D, int32_t OP>
class NumberCompare : public Part {
public:
    using Num = std::conditional_t<D == D_DOUBLE, double,
                                   std::conditional_t<D == D_UNSIGNED, uint64_t, int64_t>>;
    NumberCompare(const Field& field, Num literal) : m_field(field), m_literal(literal) {}
    Answer eval(const Context& context) const override {
        const unsigned char* p = context.row.slot(m_field.pos, m_field.size);
        if (!p) return A_NONE;
        return truth(relation<Num>(OP, readNumber<D>(p, m_field.type), m_literal));
    }

private:
    Field m_field;
    Num m_literal;
};

template <Domain D>
PartPtr numberCompare(int32_t op, const Field& field,
                      typename NumberCompare<D, RangeNode::GT>::Num literal) {
    switch (op) {
        case RangeNode::GT: return PartPtr(new NumberCompare<D, RangeNode::GT>(field, literal));
        case RangeNode::GTE: return PartPtr(new NumberCompare<D, RangeNode::GTE>(field, literal));
        case RangeNode::LT: return PartPtr(new NumberCompare<D, RangeNode::LT>(field, literal));
        case RangeNode::LTE: return PartPtr(new NumberCompare<D, RangeNode::LTE>(field, literal));
        case RangeNode::EQ: return PartPtr(new NumberCompare<D, RangeNode::EQ>(field, literal));
        default: return PartPtr(new NumberCompare<D, RangeNode::NEQ>(field, literal));
    }
}

inline int compareBytes(const char* a, uint64_t al, const char* b, uint64_t bl) {
    const uint64_t n = al < bl ? al : bl;
    if (n) {
        const int c = std::memcmp(a, b, n);
        if (c) return c < 0 ? -1 : 1;
    }
    return al < bl ? -1 : (bl < al ? 1 : 0);
}

// A string field against the text of a literal (a string, or a number or
// bool as its text).
class TextCompare : public Part {
public:
    TextCompare(const Field& field, int32_t op, std::string literal)
        : m_field(field), m_op(op), m_literal(std::move(literal)) {
        cost = 2;
    }
    Answer eval(const Context& context) const override {
        const unsigned char* p = context.row.slot(m_field.pos, m_field.size);
        if (!p) return A_NONE;
        const char* data;
        uint64_t length;
        if (!context.row.text(p, data, length)) return A_NONE;
        const int c = compareBytes(data, length, m_literal.data(), m_literal.size());
        return truth(relation<int>(m_op, c, 0));
    }

private:
    Field m_field;
    int32_t m_op;
    std::string m_literal;
};

// IS NULL and IS NOT NULL of a field.
class NullTest : public Part {
public:
    NullTest(const Field& field, bool isNull) : m_field(field), m_isNull(isNull) {}
    Answer eval(const Context& context) const override {
        const unsigned char* p = context.row.slot(m_field.pos, m_field.size);
        bool absent = !p;
        if (p && m_field.type == Core::FieldDef::FIELD_STRING) {
            const char* data;
            uint64_t length;
            absent = !context.row.text(p, data, length);
        }
        return truth(absent == m_isNull);
    }

private:
    Field m_field;
    bool m_isNull;
};

// A bare boolean field (negated: NOT pushed onto it).
class BoolField : public Part {
public:
    BoolField(const Field& field, bool negated) : m_field(field), m_negated(negated) {}
    Answer eval(const Context& context) const override {
        const unsigned char* p = context.row.slot(m_field.pos, m_field.size);
        if (!p) return A_NONE;
        return truth((p[0] != 0) != m_negated);
    }

private:
    Field m_field;
    bool m_negated;
};

class Constant : public Part {
public:
    explicit Constant(Answer answer) : m_answer(answer) {}
    Answer eval(const Context&) const override { return m_answer; }

private:
    Answer m_answer;
};

// ---- LIKE -------------------------------------------------------------------

// The characters that make a pattern more than plain text.
bool isPlain(const std::string& text) {
    return text.find_first_of("\\^$.[]|()?*+{}") == std::string::npos;
}

class LikeText : public Part {
public:
    LikeText(const Field& field, bool negated, std::string text, bool anchored)
        : m_field(field), m_negated(negated), m_text(std::move(text)), m_anchored(anchored) {
        cost = 3;
    }
    Answer eval(const Context& context) const override {
        bool matched = false;
        const unsigned char* p = context.row.slot(m_field.pos, m_field.size);
        const char* data;
        uint64_t length;
        if (p && context.row.text(p, data, length)) {
            if (m_anchored) {
                matched = length >= m_text.size() && std::memcmp(data, m_text.data(), m_text.size()) == 0;
            } else {
                matched = memmem(data, length, m_text.data(), m_text.size()) != nullptr;
            }
        }
        return truth(matched != m_negated);
    }

private:
    Field m_field;
    bool m_negated;
    std::string m_text;
    bool m_anchored;
};

class LikePattern : public Part {
public:
    LikePattern(const Field& field, bool negated, pcre* compiled, pcre_extra* study)
        : m_field(field), m_negated(negated), m_compiled(compiled), m_study(study) {
        // The matcher may give up at its limits; the tree then reports it.
        fallible = true;
        cost = 20;
    }
    ~LikePattern() override {
        if (m_study) pcre_free_study(m_study);
        pcre_free(m_compiled);
    }
    Answer eval(const Context& context) const override {
        bool matched = false;
        const unsigned char* p = context.row.slot(m_field.pos, m_field.size);
        const char* data;
        uint64_t length;
        if (p && context.row.text(p, data, length)) {
            int offsets[30];
            const int rc = pcre_exec(m_compiled, m_study, data, static_cast<int>(length), 0, 0,
                                     offsets, 30);
            if (rc < PCRE_ERROR_NOMATCH) return A_TREE;
            matched = rc >= 0;
        }
        return truth(matched != m_negated);
    }

private:
    Field m_field;
    bool m_negated;
    pcre* m_compiled;
    pcre_extra* m_study;
};

// ---- AND, OR, BETWEEN -----------------------------------------------------------

class Junction : public Part {
public:
    Junction(std::vector<PartPtr> parts, bool isAnd) : m_parts(std::move(parts)), m_isAnd(isAnd) {
        cost = 0;
        for (const PartPtr& part : m_parts) {
            fallible = fallible || part->fallible;
            cost += part->cost;
        }
        // With nothing that can fail, the order is free and the first
        // decisive operand settles the answer: cheap tests go first.
        if (!fallible) {
            std::stable_sort(m_parts.begin(), m_parts.end(),
                             [](const PartPtr& a, const PartPtr& b) { return a->cost < b->cost; });
        }
    }
    Answer eval(const Context& context) const override {
        // A none operand counts as false, under AND and OR alike.
        const Answer decisive = m_isAnd ? A_FALSE : A_TRUE;
        if (!fallible) {
            for (const PartPtr& part : m_parts) {
                Answer a = part->eval(context);
                if (a == A_NONE) a = A_FALSE;
                if (a == decisive) return decisive;
            }
            return m_isAnd ? A_TRUE : A_FALSE;
        }
        bool settled = false;
        for (const PartPtr& part : m_parts) {
            Answer a = part->eval(context);
            if (a == A_TREE) return A_TREE;
            if (a == A_NONE) a = A_FALSE;
            if (a == decisive) settled = true;
        }
        return settled ? decisive : (m_isAnd ? A_TRUE : A_FALSE);
    }

private:
    std::vector<PartPtr> m_parts;
    bool m_isAnd;
};

// A merged range: the AND of its two comparisons, or for NOT BETWEEN the OR
// of their negations; a none comparison counts as false.
class Range : public Part {
public:
    Range(PartPtr lower, PartPtr upper, bool negated)
        : m_lower(std::move(lower)), m_upper(std::move(upper)), m_negated(negated) {
        fallible = m_lower->fallible || m_upper->fallible;
        cost = m_lower->cost + m_upper->cost;
    }
    Answer eval(const Context& context) const override {
        const Answer low = m_lower->eval(context);
        if (!m_negated && low != A_TRUE && !fallible) return A_FALSE;
        const Answer high = m_upper->eval(context);
        if (low == A_TREE || high == A_TREE) return A_TREE;
        if (m_negated) return truth(low == A_TRUE || high == A_TRUE);
        return truth(low == A_TRUE && high == A_TRUE);
    }

private:
    PartPtr m_lower;
    PartPtr m_upper;
    bool m_negated;
};

// ---- building -------------------------------------------------------------------

const IdentifierNode* asField(const QueryNode* node) {
    return node && &node->getCommonType() == &IdentifierNode::TYPE
               ? static_cast<const IdentifierNode*>(node)
               : nullptr;
}

const LiteralNode* asLiteral(const QueryNode* node) {
    return node && &node->getCommonType() == &LiteralNode::TYPE
               ? static_cast<const LiteralNode*>(node)
               : nullptr;
}

enum LiteralKind { L_BOOL, L_SIGNED, L_UNSIGNED, L_FLOAT, L_STRING, L_NONE, L_OTHER };

LiteralKind literalKind(const Core::Value& v) {
    switch (v.getType()) {
        case Core::TYPE_BOOL: return L_BOOL;
        case Core::TYPE_INT8:
        case Core::TYPE_INT16:
        case Core::TYPE_INT32:
        case Core::TYPE_INT64: return L_SIGNED;
        case Core::TYPE_UINT8:
        case Core::TYPE_UINT16:
        case Core::TYPE_UINT32:
        case Core::TYPE_UINT64: return L_UNSIGNED;
        case Core::TYPE_FLOAT32:
        case Core::TYPE_FLOAT64: return L_FLOAT;
        case Core::TYPE_STRING: return v.getString() ? L_STRING : L_OTHER;
        case Core::TYPE_NONE: return L_NONE;
        default: return L_OTHER;
    }
}

}  // namespace

struct CompiledFilter::Program {
    Layout layout;
    PartPtr root;
};

namespace {

class Builder {
public:
    Builder(Core::TupleDef* def, uint32_t& prepared) : m_def(def), m_prepared(prepared) {}

    PartPtr build(const QueryNode* node) {
        PartPtr part = prepare(node);
        if (part) {
            ++m_prepared;
            return part;
        }
        return PartPtr(new TreePart(node));
    }

private:
    // The field's place and type, when the definition holds it in the clear.
    bool field(const IdentifierNode* node, Field& out) const {
        if (!node || node->isNegated()) return false;
        return field(node->getFieldName(), out);
    }

    bool field(const Core::StringValue& name, Field& out) const {
        const uint32_t pos = m_def->getFieldPos(name);
        if (pos == Core::Tuple::NO_POS) return false;
        const Core::FieldDef* def = m_def->getFieldDef(pos);
        if (!def || def->isEncrypted()) return false;
        out.pos = pos;
        out.type = def->getType();
        const int32_t t = static_cast<int32_t>(out.type);
        out.size = t >= 0 && t < 16 ? static_cast<uint32_t>(Core::Tuple::m_sizeTable[t]) : 0;
        return out.type == Core::FieldDef::FIELD_STRING || isNumericField(out.type);
    }

    PartPtr prepare(const QueryNode* node) {
        const Core::Type* type = &node->getCommonType();
        if (type == &GroupNode::TYPE) {
            const QueryNode* operand = static_cast<const GroupNode*>(node)->getOperand();
            return operand ? prepare(operand) : nullptr;
        }
        if (type == &AndNode::TYPE || type == &OrNode::TYPE) {
            const QueryNodeList* children = type == &AndNode::TYPE
                                                ? static_cast<const AndNode*>(node)->getChildren()
                                                : static_cast<const OrNode*>(node)->getChildren();
            std::vector<PartPtr> parts;
            for (const Core::Ref<QueryNode>& child : *children) parts.push_back(build(child.get()));
            return PartPtr(new Junction(std::move(parts), type == &AndNode::TYPE));
        }
        if (type == &RangeNode::TYPE) {
            const RangeNode* range = static_cast<const RangeNode*>(node);
            return comparison(range->getOpType(), range->getLeft(), range->getRight());
        }
        if (type == &BetweenNode::TYPE) {
            const BetweenNode* between = static_cast<const BetweenNode*>(node);
            PartPtr lower = comparison(between->isLowerInclusive() ? RangeNode::GTE : RangeNode::GT,
                                       between->getTested(), between->getLower());
            PartPtr upper = comparison(between->isUpperInclusive() ? RangeNode::LTE : RangeNode::LT,
                                       between->getTested(), between->getUpper());
            if (!lower || !upper) return nullptr;
            if (between->isNegated()) {
                lower = comparison(between->isLowerInclusive() ? RangeNode::LT : RangeNode::LTE,
                                   between->getTested(), between->getLower());
                upper = comparison(between->isUpperInclusive() ? RangeNode::GT : RangeNode::GTE,
                                   between->getTested(), between->getUpper());
            }
            return PartPtr(new Range(std::move(lower), std::move(upper), between->isNegated()));
        }
        if (type == &LikeNode::TYPE) return like(static_cast<const LikeNode*>(node));
        if (type == &IdentifierNode::TYPE) {
            const IdentifierNode* identifier = static_cast<const IdentifierNode*>(node);
            Field f;
            if (!field(identifier->getFieldName(), f) || f.type != Core::FieldDef::FIELD_BOOL)
                return nullptr;
            return PartPtr(new BoolField(f, identifier->isNegated()));
        }
        if (type == &LiteralNode::TYPE) {
            const Core::Value& v = static_cast<const LiteralNode*>(node)->getValue();
            if (v.isNone()) return PartPtr(new Constant(A_NONE));
            if (v.getType() == Core::TYPE_BOOL) return PartPtr(new Constant(truth(v.getBool())));
        }
        return nullptr;
    }

    // A field compared with a literal; null for anything else.
    PartPtr comparison(int32_t op, const QueryNode* left, const QueryNode* right) {
        Field f;
        const LiteralNode* literal = asLiteral(right);
        if (!literal || !field(asField(left), f)) return nullptr;
        const Core::Value& v = literal->getValue();
        const LiteralKind kind = literalKind(v);
        if (op == RangeNode::IS || op == RangeNode::ISN) {
            if (kind != L_NONE) return nullptr;  // an error the tree reports
            return PartPtr(new NullTest(f, op == RangeNode::IS));
        }
        if (op < RangeNode::GT || op > RangeNode::NEQ || kind == L_OTHER) return nullptr;
        // A comparison with null is none whatever the field holds.
        if (kind == L_NONE) return PartPtr(new Constant(A_NONE));
        if (f.type == Core::FieldDef::FIELD_STRING) {
            const Core::StringValue text = operandText(v);
            return PartPtr(new TextCompare(f, op, std::string(text.c_str(), text.length())));
        }
        if (kind == L_STRING) return nullptr;  // a number meeting text: the tree formats it
        // The promotion of the value operators: floating wins, then
        // unsigned, then signed (bool pairs compare as integers).
        if (kind == L_FLOAT || isFloatField(f.type)) return numberCompare<D_DOUBLE>(op, f, v.getFloat64());
        if (kind == L_UNSIGNED || isUnsignedField(f.type))
            return numberCompare<D_UNSIGNED>(op, f, v.getUint64());
        return numberCompare<D_SIGNED>(op, f, v.getInt64());
    }

    PartPtr like(const LikeNode* node) {
        Field f;
        const LiteralNode* literal = asLiteral(node->getRight());
        if (!literal || !field(asField(node->getLeft()), f) || f.type != Core::FieldDef::FIELD_STRING)
            return nullptr;
        const Core::Value& v = literal->getValue();
        if (v.getType() != Core::TYPE_STRING || !v.getString()) return nullptr;
        const bool negated = node->getOpType() == LikeNode::NOT_LIKE;
        if (!negated && node->getOpType() != LikeNode::LIKE) return nullptr;
        // The matcher reads the pattern as a C string.
        const std::string pattern(v.getString()->c_str());
        const bool anchored = !pattern.empty() && pattern[0] == '^';
        const std::string rest = anchored ? pattern.substr(1) : pattern;
        if (isPlain(rest)) return PartPtr(new LikeText(f, negated, rest, anchored));

        const char* error = nullptr;
        int errorOffset = 0;
        pcre* compiled = pcre_compile(pattern.c_str(), 0, &error, &errorOffset, nullptr);
        if (!compiled) return nullptr;  // the tree reports the pattern
        pcre_extra* study = pcre_study(compiled, PCRE_STUDY_JIT_COMPILE, &error);
        if (!study) {
            study = static_cast<pcre_extra*>(pcre_malloc(sizeof(pcre_extra)));
            if (!study) {
                pcre_free(compiled);
                return nullptr;
            }
            std::memset(study, 0, sizeof(pcre_extra));
        }
        study->flags |= PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION;
        study->match_limit = LikeNode::MATCH_LIMIT;
        study->match_limit_recursion = LikeNode::MATCH_LIMIT_RECURSION;
        return PartPtr(new LikePattern(f, negated, compiled, study));
    }

    Core::TupleDef* m_def;
    uint32_t& m_prepared;
};

}  // namespace

CompiledFilter::CompiledFilter(const QueryNode* condition, Core::TupleDef* def)
    : m_condition(Core::Ref<QueryNode>::share(const_cast<QueryNode*>(condition))),
      m_def(Core::Ref<Core::TupleDef>::share(def)),
      m_program(new Program()) {
    const Core::FieldDefList* fields = def->getFieldDefList();
    const uint64_t count = fields ? fields->size() : 0;
    uint32_t offset = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const Core::FieldDef* field = (*fields)[i].get();
        uint32_t size = 0;
        if (field) {
            const int32_t t = field->isEncrypted() ? 13 : static_cast<int32_t>(field->getType());
            size = t >= 0 && t < 16 ? static_cast<uint32_t>(Core::Tuple::m_sizeTable[t]) : 0;
        }
        m_program->layout.slotSize.push_back(size);
        m_program->layout.fullOffset.push_back(offset);
        offset += size;
    }
    Builder builder(def, m_prepared);
    m_program->root = builder.build(condition);
}

CompiledFilter::~CompiledFilter() = default;

Core::Ref<CompiledFilter> CompiledFilter::compile(const QueryNode* condition, Core::TupleDef* def) {
    if (!condition || !def) return Core::Ref<CompiledFilter>();
    return Core::Ref<CompiledFilter>(new CompiledFilter(condition, def));
}

Core::Ref<Core::Exception> CompiledFilter::eval(const Core::TupleAdapter& tuple,
                                                Core::Value& result) const {
    const Core::Tuple* t = tuple.m_tuple;
    // Only a plain tuple of this very definition is read in place; a derived
    // tuple may answer its fields otherwise.
    if (t && t->getTupleDef() == m_def.get() && typeid(*t) == typeid(Core::Tuple)) {
        const Row row(*t, m_program->layout);
        if (row.readable()) {
            const Context context{row, tuple};
            switch (m_program->root->eval(context)) {
                case A_TRUE: result = Core::Value(true); return nullptr;
                case A_FALSE: result = Core::Value(false); return nullptr;
                case A_NONE: result = Core::Value(); return nullptr;
                default: break;
            }
        }
    }
    return m_condition->visit(tuple, result);
}
