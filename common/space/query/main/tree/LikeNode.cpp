#include "common/space/query/main/tree/LikeNode.h"

#include <pcre.h>

#include <cstring>
#include <ostream>
#include <sstream>

#include "common/space/query/main/cost/LikeCost.h"
#include "common/space/query/main/tree/IdentifierNode.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "common/space/query/main/tree/QueryNodeList.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/String.h"

const Core::Type LikeNode::TYPE("LikeNode");
const Core::TClass<LikeNode> LikeNode::CLASS(LikeNode::TYPE);

namespace {

// Offsets of a match; pcre_exec wants room for them even though only the
// verdict is used.
constexpr int OFFSET_COUNT = 30;

bool isMetaCharacter(char c) { return std::strchr("\\^$.[]|()?*+{}", c) != nullptr; }

bool isQuantifier(char c) { return c == '?' || c == '*' || c == '+' || c == '{'; }

}  // namespace

LikeNode::LikeNode() : m_opType(LIKE), m_compiled(nullptr) {}

LikeNode::LikeNode(const Core::StringValue& moduleName, int32_t opType, QueryNode* left,
                   QueryNode* right)
    : QueryNode(moduleName, computeHeight(left, right)),
      m_opType(opType),
      m_left(Core::Ref<QueryNode>::share(left)),
      m_right(Core::Ref<QueryNode>::share(right)),
      m_compiled(nullptr) {}

LikeNode::~LikeNode() { freeCompiled(); }

void LikeNode::freeCompiled() {
    pcre* compiled = m_compiled.exchange(nullptr);
    if (compiled) pcre_free(compiled);
}

void LikeNode::setRight(const Core::Ref<QueryNode>& right) {
    if (right.get() == m_right.get()) return;
    m_right = right;
    freeCompiled();
}

const char* LikeNode::getOpTypeAsStr(int32_t opType) {
    switch (opType) {
        case LIKE: return "LIKE";
        case NOT_LIKE: return "NOT LIKE";
        default: return "unknown optype for LikeNode";
    }
}

bool LikeNode::isStartsWith() const {
    const LiteralNode* literal = dynamic_cast<const LiteralNode*>(m_right.get());
    if (!literal) return false;
    const Core::String* text = literal->getValue().getString();
    return literal->getValue().getType() == Core::TYPE_STRING && text && text->c_str()[0] == '^';
}

Core::StringValue LikeNode::getIndexPrefix(const Core::StringValue& pattern) {
    // The pattern compiles up to its first NUL.
    const char* text = pattern.c_str();
    const size_t length = std::strlen(text);
    if (length == 0 || text[0] != '^') return Core::StringValue();
    // An alternative may match strings that begin with anything.
    if (std::strchr(text, '|')) return Core::StringValue();
    size_t end = 1;
    while (end < length && !isMetaCharacter(text[end])) ++end;
    // «^abc*»: the last literal may be absent or repeated.
    if (end < length && isQuantifier(text[end]) && end > 1) --end;
    return Core::StringValue(text + 1, end - 1);
}

void LikeNode::serialize(Core::Encoder& encoder) const {
    writeHeader(encoder);
    QueryNode::serialize(encoder);
    writeChild(encoder, m_left.get());
    writeChild(encoder, m_right.get());
    encoder.writeInt32(m_opType);
    encoder.writeEnd();
}

int32_t LikeNode::deserialize(Core::Decoder& decoder) {
    if (readHeader(TYPE, decoder) != 0) return -1;
    if (QueryNode::deserialize(decoder) != 0) return -1;
    Core::Ref<QueryNode> right;
    if (readChild(decoder, m_left) != 0) return -1;
    if (readChild(decoder, right) != 0) return -1;
    setRight(right);
    // An end item in place of the operator keeps it.
    if (decoder.peekTag() == Core::TAG_END) {
        decoder.noteEnd();
    } else {
        int32_t opType = m_opType;
        if (decoder.readInt32(opType) != 0) return -1;
        m_opType = opType;
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void LikeNode::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<LikeNode OpType='" << getOpTypeAsStr(m_opType) << "'>\n";
    streamOutChild(out, m_left.get(), format, indent + 1);
    out << '\n';
    streamOutChild(out, m_right.get(), format, indent + 1);
    out << '\n';
    Core::writeIndent(out, indent);
    out << "</LikeNode>";
}

Core::Ref<Core::Exception> LikeNode::visit(const Core::TupleAdapter& tuple,
                                           Core::Value& result) const {
    if (!m_left || !m_right) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "LikeNode operand");
    Core::Value left;
    Core::Value right;
    XQ_RETURN_IF_ERROR(m_left->visit(tuple, left));
    XQ_RETURN_IF_ERROR(m_right->visit(tuple, right));
    bool matched = false;
    XQ_RETURN_IF_ERROR(opLike(left, right, matched));
    if (m_opType == LIKE)
        result = Core::Value(matched);
    else if (m_opType == NOT_LIKE)
        result = Core::Value(!matched);
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> LikeNode::opLike(const Core::Value& lhs, const Core::Value& rhs,
                                            bool& matched) const {
    matched = false;
    // An absent field matches no pattern; the pattern is not even compiled.
    if (lhs.isNone()) return Core::Ref<Core::Exception>();
    const int32_t lhsType = lhs.getType();
    const int32_t rhsType = rhs.getType();
    if (lhsType != Core::TYPE_STRING && lhsType != Core::TYPE_ANY) {
        std::ostringstream text;
        text << "tokenType=like, lhs=" << lhs;
        return XQ_ERROR(QueryErrors::BAD_OPERAND, text.str());
    }
    if (rhsType != Core::TYPE_STRING && rhsType != Core::TYPE_ANY) {
        std::ostringstream text;
        text << "tokenType=like, rhs=" << rhs;
        return XQ_ERROR(QueryErrors::BAD_OPERAND, text.str());
    }
    if (lhsType == Core::TYPE_ANY || rhsType == Core::TYPE_ANY) return Core::Ref<Core::Exception>();
    const Core::String* subject = lhs.getString();
    const Core::String* pattern = rhs.getString();
    if (!subject || !pattern) return Core::Ref<Core::Exception>();

    // A literal pattern is compiled by the first evaluation and kept; any
    // other pattern may differ from tuple to tuple.
    const bool keep = &m_right->getCommonType() == &LiteralNode::TYPE;
    pcre* compiled = keep ? m_compiled.load(std::memory_order_acquire) : nullptr;
    bool owned = false;
    if (!compiled) {
        const char* error = nullptr;
        int errorOffset = 0;
        compiled = pcre_compile(pattern->c_str(), 0, &error, &errorOffset, nullptr);
        if (!compiled)
            return XQ_ERROR(QueryErrors::BAD_QUERY,
                            Core::StringValue("wrong regular expression: ") +
                                Core::StringValue(error ? error : ""));
        owned = true;
        if (keep) {
            // Concurrent first evaluations: one pattern is installed, the
            // others free their own and use it.
            pcre* installed = nullptr;
            if (m_compiled.compare_exchange_strong(installed, compiled,
                                                   std::memory_order_acq_rel)) {
                owned = false;
            } else {
                pcre_free(compiled);
                compiled = installed;
                owned = false;
            }
        }
    }

    pcre_extra limits;
    std::memset(&limits, 0, sizeof(limits));
    limits.flags = PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION;
    limits.match_limit = MATCH_LIMIT;
    limits.match_limit_recursion = MATCH_LIMIT_RECURSION;
    int offsets[OFFSET_COUNT];
    const uint64_t length = subject->getLength() > 0 ? subject->getLength() - 1 : 0;
    const int rc = pcre_exec(compiled, &limits, subject->c_str(), static_cast<int>(length), 0, 0,
                             offsets, OFFSET_COUNT);
    if (owned) pcre_free(compiled);

    if (rc < PCRE_ERROR_NOMATCH) return XQ_ERROR(QueryErrors::BAD_QUERY, "pcre_exec failure");
    matched = rc >= 0;
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> LikeNode::reduceNot(Core::Ref<QueryNode>& out) {
    if (m_left) {
        Core::Ref<QueryNode> reduced;
        XQ_RETURN_IF_ERROR(m_left->reduceNot(reduced));
        if (reduced) m_left = reduced;
    }
    if (m_right) {
        Core::Ref<QueryNode> reduced;
        XQ_RETURN_IF_ERROR(m_right->reduceNot(reduced));
        if (reduced) setRight(reduced);
    }
    out = Core::Ref<QueryNode>::share(this);
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> LikeNode::applyNot(Core::Ref<QueryNode>& out) {
    if (m_opType == LIKE)
        m_opType = NOT_LIKE;
    else if (m_opType == NOT_LIKE)
        m_opType = LIKE;
    out = Core::Ref<QueryNode>::share(this);
    return Core::Ref<Core::Exception>();
}

void LikeNode::reduceAnd(Core::Ref<QueryNodeList>&) {
    reduceAndEach({m_left.get(), m_right.get()});
}

void LikeNode::reduceOr(Core::Ref<QueryNodeList>&) {
    reduceOrEach({m_left.get(), m_right.get()});
}

void LikeNode::flatten() {
    if (m_left) m_left->flatten();
    if (m_right) m_right->flatten();
}

void LikeNode::simplify() {
    if (m_left) m_left->simplify();
    if (m_right) m_right->simplify();
}

Core::Ref<QueryCost> LikeNode::getCost() const {
    Core::Ref<QueryCost> cost;
    const IdentifierNode* field = dynamic_cast<const IdentifierNode*>(m_left.get());
    if (field && m_opType == LIKE && isStartsWith()) {
        const LiteralNode* literal = static_cast<const LiteralNode*>(m_right.get());
        Core::StringValue prefix =
            getIndexPrefix(Core::StringValue(literal->getValue().getString()->c_str()));
        if (!prefix.isEmpty()) cost = new LikeCost(field->getFieldName(), prefix);
    }
    // No fixed prefix: an index scan could drop matching entries.
    if (!cost) cost = new LikeCost();
    cost->setModuleName(m_moduleName);
    return cost;
}
