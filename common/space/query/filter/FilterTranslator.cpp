#include "common/space/query/filter/FilterTranslator.h"

#include <cstring>
#include <string>

#include "common/space/query/filter/QueryParser.h"
#include "common/space/query/filter/QueryStmt.h"
#include "common/space/query/filter/UpdateStmt.h"
#include "common/space/query/main/tree/AndNode.h"
#include "common/space/query/main/tree/BinaryNode.h"
#include "common/space/query/main/tree/FieldValueNode.h"
#include "common/space/query/main/tree/FieldValueNodeList.h"
#include "common/space/query/main/tree/GroupNode.h"
#include "common/space/query/main/tree/IdentifierNode.h"
#include "common/space/query/main/tree/InNode.h"
#include "common/space/query/main/tree/LikeNode.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/MethodNode.h"
#include "common/space/query/main/tree/NotNode.h"
#include "common/space/query/main/tree/OrNode.h"
#include "common/space/query/main/tree/OrderByNode.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "common/space/query/main/tree/QueryNodeList.h"
#include "common/space/query/main/tree/RangeNode.h"
#include "common/space/query/main/tree/UnaryNode.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/DateTime.h"
#include "core/lang/String.h"
#include "core/lang/Utils.h"
#include "core/system/Log.h"

namespace {

// Operator codes of the nodes, named before the generated headers come in:
// the runtime defines macros with some of the same names (ADD ...).
constexpr int32_t UNARY_PLUS = UnaryNode::PLUS;
constexpr int32_t UNARY_MINUS = UnaryNode::MINUS;
constexpr int32_t UNARY_ABS = UnaryNode::ABS;
constexpr int32_t RANGE_GT = RangeNode::GT;
constexpr int32_t RANGE_GTE = RangeNode::GTE;
constexpr int32_t RANGE_LT = RangeNode::LT;
constexpr int32_t RANGE_LTE = RangeNode::LTE;
constexpr int32_t RANGE_EQ = RangeNode::EQ;
constexpr int32_t RANGE_IS = RangeNode::IS;
constexpr int32_t RANGE_ISN = RangeNode::ISN;
constexpr int32_t OP_LIKE = LikeNode::LIKE;
constexpr int32_t OP_NOT_LIKE = LikeNode::NOT_LIKE;
constexpr int32_t OP_CONCAT = BinaryNode::CONCAT;
constexpr int32_t OP_ADD = BinaryNode::ADD;
constexpr int32_t OP_SUB = BinaryNode::SUB;
constexpr int32_t OP_MULT = BinaryNode::MULT;
constexpr int32_t OP_DIV = BinaryNode::DIV;
constexpr int32_t OP_MOD = BinaryNode::MOD;

}  // namespace

// Last: the runtime and the generated headers define macros.
#include "common/space/query/filter/FilterGrammar.h"

namespace {

using Core::Ref;
using Core::StringValue;
using ExceptionRef = Core::Ref<Core::Exception>;
using Node = FilterSyntax::Node;

// Hexadecimal literals of at most this many characters (prefix included)
// are 32-bit; longer ones 64-bit.
constexpr size_t HEX32_MAX_LENGTH = 5;
constexpr size_t HEX64_MAX_DIGITS = 16;

StringValue childText(const Node* tree, uint32_t index) {
    const Node* child = FilterSyntax::getChild(tree, index);
    return child ? FilterSyntax::getText(child) : StringValue();
}

int childType(const Node* tree, uint32_t index) {
    const Node* child = FilterSyntax::getChild(tree, index);
    return child ? static_cast<int>(FilterSyntax::getType(child)) : 0;
}

// Drops one final suffix character if it is one of suffixes.
std::string dropSuffix(const std::string& text, const char* suffixes) {
    if (!text.empty() && std::strchr(suffixes, text.back())) {
        return text.substr(0, text.size() - 1);
    }
    return text;
}

ExceptionRef readInteger(const StringValue& text, Core::Value& value) {
    const std::string digits = dropSuffix(text.str(), "Ll");
    int64_t v = 0;
    if (digits.empty() || StringValue(digits).getString()->toInt64(v) != 0) {
        return XQ_ERROR(QueryErrors::BAD_TOKEN_TYPE, StringValue("illegal long value ") + text);
    }
    value = Core::Value(static_cast<long>(v));
    return nullptr;
}

ExceptionRef readFloating(const StringValue& text, Core::Value& value) {
    const std::string digits = dropSuffix(text.str(), "FfDd");
    double v = 0;
    if (digits.empty() || StringValue(digits).getString()->toFloat64(v) != 0) {
        return XQ_ERROR(QueryErrors::BAD_TOKEN_TYPE, StringValue("illegal double value ") + text);
    }
    value = Core::Value(v);
    return nullptr;
}

// Short texts are 32-bit, longer ones 64-bit. A value that needs more than
// 64 bits is refused like an overflowing decimal literal rather than read as
// the 0 the hex reader gives for it; leading zeros do not count.
ExceptionRef readHex(const StringValue& text, Core::Value& value) {
    const std::string s = text.str();
    Core::Utils::Status status = 0;
    if (s.size() <= HEX32_MAX_LENGTH) {
        value = Core::Value(static_cast<unsigned int>(Core::Utils::xtoi32(s, status)));
    } else {
        const bool prefix = s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
        size_t first = prefix ? 2 : 0;
        while (first + 1 < s.size() && s[first] == '0') ++first;
        const std::string digits = s.substr(first);
        uint64_t v = 0;
        if (digits.size() <= HEX64_MAX_DIGITS) {
            v = Core::Utils::xtoi64(digits, status);
        } else {
            status = -1;
        }
        if (status != 0) {
            return XQ_ERROR(QueryErrors::BAD_TOKEN_TYPE, StringValue("illegal long value ") + text);
        }
        value = Core::Value(static_cast<unsigned long>(v));
    }
    if (status != 0) {
        return XQ_ERROR(QueryErrors::BAD_TOKEN_TYPE, StringValue("illegal long value ") + text);
    }
    return nullptr;
}

// The date-time's own error comes back as it is; the caller adds its frame.
ExceptionRef readDateTime(const StringValue& date, const StringValue& time, Core::Value& value) {
    Ref<Core::DateTime> dt(new Core::DateTime());
    ExceptionRef err = dt->fromString(date, time);
    if (err) {
        return err;
    }
    value = Core::Value(dt);
    return nullptr;
}

}  // namespace

FilterTranslator::FilterTranslator(const StringValue& spaceName) : m_spaceName(spaceName) {}

FilterTranslator::~FilterTranslator() = default;

// ---- Compiling a text ------------------------------------------------------

// The parser owns the entry points; these stay for callers that hold a
// translator.
ExceptionRef FilterTranslator::parse(Ref<QueryStmt>& result, const StringValue& text) {
    m_queryText = text;
    QueryParser parser(m_spaceName);
    return parser.parse(result, text);
}

ExceptionRef FilterTranslator::parse(Ref<QueryNode>& result, const StringValue& text) {
    m_queryText = text;
    QueryParser parser(m_spaceName);
    return parser.parse(result, text);
}

ExceptionRef FilterTranslator::parse(Ref<UpdateStmt>& result, const StringValue& text) {
    m_queryText = text;
    QueryParser parser(m_spaceName);
    return parser.parse(result, text);
}

ExceptionRef FilterTranslator::translate(const Node* root, Ref<Core::StringList>& selectList,
                                         Ref<QueryNode>& where, Ref<OrderByNode>& orderBy,
                                         Ref<FieldValueNodeList>& updateList) {
    if (!root) {
        return nullptr;
    }
    const uint32_t count = FilterSyntax::getChildCount(root);
    for (uint32_t i = 0; i < count; ++i) {
        const Node* clause = FilterSyntax::getChild(root, i);
        const int type = static_cast<int>(FilterSyntax::getType(clause));
        switch (type) {
            case TOK_SELECT:
                XQ_RETURN_IF_ERROR(visitSelect(selectList, clause, 0));
                break;
            case TOK_WHERE: {
                const Node* condition = FilterSyntax::getChild(clause, 0);
                if (!condition) {
                    return XQ_ERROR(QueryErrors::BAD_QUERY,
                                    StringValue("unexpected number of child nodes: ") +
                                        QueryParser::getError(
                                            m_queryText, FilterSyntax::getCharPosition(clause)));
                }
                XQ_RETURN_IF_ERROR(visit(where, condition, 0));
                break;
            }
            case TOK_ORDERBY:
                XQ_RETURN_IF_ERROR(visitOrderBy(orderBy, clause, 0));
                break;
            case TOK_UPDATE:
                XQ_RETURN_IF_ERROR(visitUpdate(updateList, clause, 0));
                break;
            default:
                XQ_LOG(m_spaceName, Core::LogDefs::INFO, "unknown token " << type);
                break;
        }
    }
    return nullptr;
}

// ---- Expressions -------------------------------------------------------------

ExceptionRef FilterTranslator::checkChildCount(const Node* tree, uint32_t count) const {
    if (FilterSyntax::getChildCount(tree) == count) {
        return nullptr;
    }
    return XQ_ERROR(QueryErrors::BAD_QUERY,
                    StringValue("unexpected number of child nodes: ") +
                        QueryParser::getError(m_queryText, FilterSyntax::getCharPosition(tree)));
}

ExceptionRef FilterTranslator::visit(Ref<QueryNode>& result, const Node* tree, int depth) {
    if (depth > MAX_DEPTH) {
        return XQ_ERROR(QueryErrors::BAD_QUERY, "Filter too deep, use IN clause?");
    }
    if (!tree) {
        // The grammar never leaves an operand out; a tree made otherwise may.
        return XQ_ERROR(QueryErrors::BAD_QUERY, "missing expression");
    }
    const int type = static_cast<int>(FilterSyntax::getType(tree));
    switch (type) {
        case TOK_UNARY:
            XQ_RETURN_IF_ERROR(visitUnaryNode(result, tree, depth));
            return nullptr;
        case TOK_BINARY:
            XQ_RETURN_IF_ERROR(visitBinaryNode(result, tree, depth));
            return nullptr;
        case TOK_TRINARY:
            XQ_RETURN_IF_ERROR(visitTrinaryNode(result, tree, depth));
            return nullptr;
        case TOK_METHOD:
            XQ_RETURN_IF_ERROR(visitMethodNode(result, tree, depth));
            return nullptr;
        case TOK_LITERAL:
            XQ_RETURN_IF_ERROR(visitLiteralNode(result, tree, depth));
            return nullptr;
        case TOK_GROUP:
            XQ_RETURN_IF_ERROR(visitGroupNode(result, tree, depth));
            return nullptr;
        default:
            return XQ_ERROR(QueryErrors::BAD_TOKEN_TYPE,
                            StringValue("tokenType=") + QueryParser::getTokenTypeAsStr(type) + " " +
                                StringValue(type));
    }
}

ExceptionRef FilterTranslator::visitUnaryNode(Ref<QueryNode>& result, const Node* tree,
                                              int depth) {
    XQ_RETURN_IF_ERROR(checkChildCount(tree, 2));
    const int op = childType(tree, 0);
    Ref<QueryNode> operand;
    XQ_RETURN_IF_ERROR(visit(operand, FilterSyntax::getChild(tree, 1), depth + 1));
    switch (op) {
        case TOK_NOT:
            result = new NotNode(m_spaceName, operand.get());
            return nullptr;
        case TOK_MINUS:
            result = new UnaryNode(m_spaceName, UNARY_MINUS, operand.get());
            return nullptr;
        case TOK_PLUS:
            result = new UnaryNode(m_spaceName, UNARY_PLUS, operand.get());
            return nullptr;
        case TOK_ABS:
            result = new UnaryNode(m_spaceName, UNARY_ABS, operand.get());
            return nullptr;
        default:
            return XQ_ERROR(QueryErrors::BAD_TOKEN_TYPE,
                            StringValue("unary token type=") + StringValue(op));
    }
}

ExceptionRef FilterTranslator::visitInList(Ref<QueryNode>& result, const Node* tree, bool negated,
                                           int depth) {
    Ref<QueryNode> tested;
    XQ_RETURN_IF_ERROR(visit(tested, FilterSyntax::getChild(tree, 1), depth + 1));
    Ref<QueryNodeList> values(new QueryNodeList());
    const Node* list = FilterSyntax::getChild(tree, 2);
    const uint32_t count = FilterSyntax::getChildCount(list);
    int32_t height = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Ref<QueryNode> element;
        XQ_RETURN_IF_ERROR(visit(element, FilterSyntax::getChild(list, i), depth + 1));
        if (!dynamic_cast<LiteralNode*>(element.get())) {
            return XQ_ERROR(QueryErrors::BAD_TOKEN_TYPE,
                            negated ? "Literal is expected on inside IN clause"
                                    : "Literal is expected inside IN clause");
        }
        if (element->getHeight() + 1 > height) height = element->getHeight() + 1;
        values->append(element.get());
    }
    Ref<QueryNode> in(new InNode(m_spaceName, tested.get(), values.get(), negated));
    // The list alone sets the height: literals keep an IN node at 1 whatever
    // it tests.
    in->setHeight(height > 0 ? height : 1);
    result = in;
    return nullptr;
}

ExceptionRef FilterTranslator::visitBinaryNode(Ref<QueryNode>& result, const Node* tree,
                                               int depth) {
    XQ_RETURN_IF_ERROR(checkChildCount(tree, 3));
    const int op = childType(tree, 0);
    if (op == TOK_IN || op == TOK_NOT_IN) {
        XQ_RETURN_IF_ERROR(visitInList(result, tree, op == TOK_NOT_IN, depth));
        return nullptr;
    }
    Ref<QueryNode> left;
    XQ_RETURN_IF_ERROR(visit(left, FilterSyntax::getChild(tree, 1), depth + 1));
    Ref<QueryNode> right;
    XQ_RETURN_IF_ERROR(visit(right, FilterSyntax::getChild(tree, 2), depth + 1));
    QueryNode* l = left.get();
    QueryNode* r = right.get();
    Ref<QueryNode> node;
    switch (op) {
        case TOK_EQ: node = new RangeNode(m_spaceName, RANGE_EQ, l, r); break;
        case TOK_NEQ: {
            Ref<QueryNode> eq(new RangeNode(m_spaceName, RANGE_EQ, l, r));
            node = new NotNode(m_spaceName, eq.get());
            break;
        }
        case TOK_GT: node = new RangeNode(m_spaceName, RANGE_GT, l, r); break;
        case TOK_GTE: node = new RangeNode(m_spaceName, RANGE_GTE, l, r); break;
        case TOK_LT: node = new RangeNode(m_spaceName, RANGE_LT, l, r); break;
        case TOK_LTE: node = new RangeNode(m_spaceName, RANGE_LTE, l, r); break;
        case TOK_IS: node = new RangeNode(m_spaceName, RANGE_IS, l, r); break;
        case TOK_IS_NOT: node = new RangeNode(m_spaceName, RANGE_ISN, l, r); break;
        case TOK_LIKE: node = new LikeNode(m_spaceName, OP_LIKE, l, r); break;
        case TOK_NOT_LIKE: node = new LikeNode(m_spaceName, OP_NOT_LIKE, l, r); break;
        case TOK_AND: node = new AndNode(l, r, m_spaceName); break;
        case TOK_OR: node = new OrNode(l, r, m_spaceName); break;
        case TOK_NAND: {
            Ref<QueryNode> both(new AndNode(l, r, m_spaceName));
            node = new NotNode(m_spaceName, both.get());
            break;
        }
        case TOK_NOR: {
            Ref<QueryNode> either(new OrNode(l, r, m_spaceName));
            node = new NotNode(m_spaceName, either.get());
            break;
        }
        case TOK_CONCAT: node = new BinaryNode(m_spaceName, OP_CONCAT, l, r); break;
        case TOK_PLUS: node = new BinaryNode(m_spaceName, OP_ADD, l, r); break;
        case TOK_MINUS: node = new BinaryNode(m_spaceName, OP_SUB, l, r); break;
        case TOK_STAR: node = new BinaryNode(m_spaceName, OP_MULT, l, r); break;
        case TOK_SLASH: node = new BinaryNode(m_spaceName, OP_DIV, l, r); break;
        case TOK_MOD: node = new BinaryNode(m_spaceName, OP_MOD, l, r); break;
        default:
            return XQ_ERROR(QueryErrors::BAD_TOKEN_TYPE,
                            StringValue("binary token type=") + StringValue(op));
    }
    result = node;
    return nullptr;
}

ExceptionRef FilterTranslator::visitTrinaryNode(Ref<QueryNode>& result, const Node* tree,
                                                int depth) {
    XQ_RETURN_IF_ERROR(checkChildCount(tree, 4));
    const int op = childType(tree, 0);
    if (op != TOK_BETWEEN && op != TOK_NOT_BETWEEN) {
        return Ref<Core::Exception>(
            new Core::Exception("Not supported", XQ_FILE, __LINE__, __func__));
    }
    XQ_RETURN_IF_ERROR(visitBetween(result, tree, op, depth));
    return nullptr;
}

ExceptionRef FilterTranslator::visitBetween(Ref<QueryNode>& result, const Node* tree, int kind,
                                            int depth) {
    Ref<QueryNode> tested;
    XQ_RETURN_IF_ERROR(visit(tested, FilterSyntax::getChild(tree, 1), depth + 1));
    Ref<QueryNode> low;
    XQ_RETURN_IF_ERROR(visit(low, FilterSyntax::getChild(tree, 2), depth + 1));
    Ref<QueryNode> high;
    XQ_RETURN_IF_ERROR(visit(high, FilterSyntax::getChild(tree, 3), depth + 1));
    // Bounds are inclusive and their order is not checked.
    Ref<QueryNode> gte(new RangeNode(m_spaceName, RANGE_GTE, tested.get(), low.get()));
    Ref<QueryNode> lte(new RangeNode(m_spaceName, RANGE_LTE, tested.get(), high.get()));
    Ref<QueryNode> both(new AndNode(gte.get(), lte.get(), m_spaceName));
    if (kind == TOK_NOT_BETWEEN) {
        result = new NotNode(m_spaceName, both.get());
    } else {
        result = both;
    }
    return nullptr;
}

ExceptionRef FilterTranslator::visitGroupNode(Ref<QueryNode>& result, const Node* tree,
                                              int depth) {
    XQ_RETURN_IF_ERROR(checkChildCount(tree, 1));
    Ref<QueryNode> inner;
    XQ_RETURN_IF_ERROR(visit(inner, FilterSyntax::getChild(tree, 0), depth + 1));
    result = new GroupNode(m_spaceName, inner.get());
    return nullptr;
}

ExceptionRef FilterTranslator::visitNot(Ref<QueryNode>& result, const Node* tree, int depth) {
    Ref<QueryNode> operand;
    XQ_RETURN_IF_ERROR(visit(operand, FilterSyntax::getChild(tree, 0), depth + 1));
    result = new NotNode(m_spaceName, operand.get());
    return nullptr;
}

// ---- Leaves and calls -----------------------------------------------------------

ExceptionRef FilterTranslator::visitLiteralNode(Ref<QueryNode>& result, const Node* tree, int) {
    XQ_RETURN_IF_ERROR(checkChildCount(tree, 1));
    const Node* kindNode = FilterSyntax::getChild(tree, 0);
    const int kind = static_cast<int>(FilterSyntax::getType(kindNode));
    if (kind == TOK_NULL) {
        result = new LiteralNode(m_spaceName, Core::Value());
        return nullptr;
    }
    const StringValue text = childText(kindNode, 0);
    if (kind == TOK_ID) {
        result = new IdentifierNode(m_spaceName, text);
        return nullptr;
    }
    if (kind < TOK_DATE || kind > TOK_DOUBLE) {
        return XQ_ERROR(QueryErrors::BAD_TOKEN_TYPE,
                        StringValue("tokenType=") + QueryParser::getTokenTypeAsStr(kind));
    }

    Core::Value value;
    switch (kind) {
        case TOK_STRING:
            value = Core::Value::fromString(stripQuotes(text.c_str()));
            break;
        case TOK_CHAR: {
            // The character after the opening quote, as a signed byte.
            const char c = text.length() >= 2 ? text.c_str()[1] : '\0';
            value = Core::Value(static_cast<int>(static_cast<signed char>(c)));
            break;
        }
        case TOK_BOOL:
            if (text == "true") {
                value = Core::Value(true);
            } else if (text == "false") {
                value = Core::Value(false);
            } else {
                return XQ_ERROR(QueryErrors::BAD_TOKEN_TYPE,
                                StringValue("illegal boolean value ") + text);
            }
            break;
        case TOK_INT:
        case TOK_LONG:
            XQ_RETURN_IF_ERROR(readInteger(text, value));
            break;
        case TOK_FLOAT:
        case TOK_DOUBLE:
            XQ_RETURN_IF_ERROR(readFloating(text, value));
            break;
        case TOK_HEX:
            XQ_RETURN_IF_ERROR(readHex(text, value));
            break;
        case TOK_DATE:
            XQ_RETURN_IF_ERROR(readDateTime(stripQuotes(text.c_str()), StringValue(), value));
            break;
        case TOK_TIME:
            XQ_RETURN_IF_ERROR(readDateTime(StringValue(), stripQuotes(text.c_str()), value));
            break;
        case TOK_DATETIME: {
            // Date and time are split at every T; a trailing GMT loses its T,
            // which does not change what is read.
            const Core::TVector<std::string> parts =
                Core::Utils::tokenize(stripQuotes(text.c_str()).str(), "T");
            const StringValue date = parts.size() > 0 ? StringValue(parts[0]) : StringValue();
            const StringValue time = parts.size() > 1 ? StringValue(parts[1]) : StringValue();
            XQ_RETURN_IF_ERROR(readDateTime(date, time, value));
            break;
        }
        default:
            // Unreachable: the kinds 4 to 14 are all handled above.
            return XQ_ERROR(QueryErrors::BAD_TOKEN_TYPE,
                            StringValue("tokenType=") + QueryParser::getTokenTypeAsStr(kind));
    }
    result = new LiteralNode(m_spaceName, value);
    return nullptr;
}

ExceptionRef FilterTranslator::visitIdentifier(Ref<QueryNode>& result, const Node* tree, int) {
    result = new IdentifierNode(m_spaceName, childText(tree, 0));
    return nullptr;
}

ExceptionRef FilterTranslator::visitListNode(Ref<QueryNodeList>& result, const Node* tree,
                                             int depth) {
    Ref<QueryNodeList> list(new QueryNodeList());
    const uint32_t count = FilterSyntax::getChildCount(tree);
    for (uint32_t i = 0; i < count; ++i) {
        Ref<QueryNode> element;
        XQ_RETURN_IF_ERROR(visit(element, FilterSyntax::getChild(tree, i), depth + 1));
        list->append(element.get());
    }
    result = list;
    return nullptr;
}

ExceptionRef FilterTranslator::visitMethodNode(Ref<QueryNode>& result, const Node* tree,
                                               int depth) {
    XQ_RETURN_IF_ERROR(checkChildCount(tree, 2));
    const Node* arguments = FilterSyntax::getChild(tree, 1);
    if (FilterSyntax::getType(arguments) != TOK_LIST) {
        return XQ_ERROR(QueryErrors::BAD_TOKEN_TYPE, "");
    }
    Ref<QueryNode> name;
    XQ_RETURN_IF_ERROR(visitIdentifier(name, FilterSyntax::getChild(tree, 0), depth));
    Ref<QueryNodeList> list;
    XQ_RETURN_IF_ERROR(visitListNode(list, arguments, depth));
    const IdentifierNode* identifier = dynamic_cast<const IdentifierNode*>(name.get());
    if (!identifier) {
        return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "");
    }
    result = new MethodNode(m_spaceName, identifier->getFieldName(), list.get());
    return nullptr;
}

// ---- Clauses ----------------------------------------------------------------------

ExceptionRef FilterTranslator::visitSelect(Ref<Core::StringList>& result, const Node* tree, int) {
    result = new Core::StringList();
    const uint32_t count = FilterSyntax::getChildCount(tree);
    // A FROM name is a marker followed by the name's subtree; neither is kept.
    const uint32_t first = childType(tree, 0) == TOK_NAME ? 2 : 0;
    for (uint32_t i = first; i < count; ++i) {
        result->push_back(childText(FilterSyntax::getChild(tree, i), 0));
    }
    return nullptr;
}

ExceptionRef FilterTranslator::visitOrderBy(Ref<OrderByNode>& result, const Node* tree, int) {
    Ref<Core::StringList> fields(new Core::StringList());
    bool ascending = true;
    const uint32_t count = FilterSyntax::getChildCount(tree);
    for (uint32_t i = 0; i < count; ++i) {
        const Node* child = FilterSyntax::getChild(tree, i);
        const int type = static_cast<int>(FilterSyntax::getType(child));
        if (type == TOK_ID) {
            fields->push_back(childText(child, 0));
        } else if (type == TOK_ORDER_DIR) {
            const StringValue word = childText(child, 0);
            const StringValue lower = word.lower();
            if (lower == "asc") {
                ascending = true;
            } else if (lower == "desc") {
                ascending = false;
            } else {
                return XQ_ERROR(QueryErrors::BAD_OPERAND,
                                StringValue("unknown order by direction ") + word);
            }
        } else {
            return XQ_ERROR(QueryErrors::BAD_OPERAND,
                            StringValue("unknown node token type ") + StringValue(type));
        }
    }
    result = new OrderByNode(fields.get(), ascending);
    return nullptr;
}

ExceptionRef FilterTranslator::visitUpdate(Ref<FieldValueNodeList>& result, const Node* tree,
                                           int) {
    result = new FieldValueNodeList();
    const uint32_t count = FilterSyntax::getChildCount(tree);
    for (uint32_t i = 0; i < count; ++i) {
        const Node* assignment = FilterSyntax::getChild(tree, i);
        const StringValue name = childText(assignment, 0);
        Ref<QueryNode> value;
        XQ_RETURN_IF_ERROR(visit(value, FilterSyntax::getChild(assignment, 1), 0));
        Ref<FieldValueNode> node(new FieldValueNode(name, value.get()));
        result->append(node.get());
    }
    return nullptr;
}

StringValue FilterTranslator::stripQuotes(const char* text) {
    if (!text) {
        return StringValue();
    }
    const size_t n = std::strlen(text);
    if (n >= 2 && ((text[0] == '"' && text[n - 1] == '"') ||
                   (text[0] == '\'' && text[n - 1] == '\''))) {
        return n == 2 ? StringValue() : StringValue(text + 1, n - 2);
    }
    if (n >= 4 && std::strncmp(text, "$$", 2) == 0 && std::strncmp(text + n - 2, "$$", 2) == 0) {
        return n == 4 ? StringValue() : StringValue(text + 2, n - 4);
    }
    return StringValue(text);
}
