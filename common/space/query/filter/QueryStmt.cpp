#include "common/space/query/filter/QueryStmt.h"

#include <ostream>

#include "common/space/query/filter/CompiledFilter.h"
#include "common/space/query/filter/ProbeTuple.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type QueryStmt::TYPE("QueryStmt");
const Core::TClass<QueryStmt> QueryStmt::CLASS(QueryStmt::TYPE);

namespace {

bool isField(const Core::TupleDef* def, const Core::StringValue& name) {
    const uint32_t pos = def->getFieldPos(name);
    return pos != Core::Tuple::NO_POS && def->getFieldDef(pos) != nullptr;
}

// One item that is either an object or none; the object when it is a T.
template <class T>
int32_t readOptional(Core::Decoder& decoder, Core::Ref<T>& out) {
    Core::Value value;
    if (value.deserialize(decoder, true) != 0) return -1;
    out = Core::Ref<T>::share(dynamic_cast<T*>(value.getObject()));
    return 0;
}

}  // namespace

QueryStmt::QueryStmt() = default;

QueryStmt::QueryStmt(const Core::StringValue& moduleName, const Core::StringValue& text)
    : m_moduleName(moduleName), m_queryText(text) {}

QueryStmt::~QueryStmt() = default;

void QueryStmt::setWhereNode(QueryNode* node) {
    m_whereNode = Core::Ref<QueryNode>::share(node);
    m_compiled.reset();
}

void QueryStmt::setCompiled(CompiledFilter* compiled) {
    m_compiled = Core::Ref<CompiledFilter>::share(compiled);
}

void QueryStmt::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    if (m_selectList) {
        m_selectList->serialize(encoder);
    } else {
        encoder.writeNone();
    }
    QueryNode::writeChild(encoder, m_whereNode.get());
    if (m_orderBy) {
        m_orderBy->serialize(encoder);
    } else {
        encoder.writeNone();
    }
    encoder.writeEnd();
}

int32_t QueryStmt::deserialize(Core::Decoder& decoder) {
    if (QueryNode::readHeader(TYPE, decoder) != 0) return -1;
    Core::Ref<Core::StringList> selectList;
    Core::Ref<QueryNode> whereNode;
    Core::Ref<OrderByNode> orderBy;
    if (readOptional(decoder, selectList) != 0) return -1;
    if (readOptional(decoder, whereNode) != 0) return -1;
    if (readOptional(decoder, orderBy) != 0) return -1;
    if (decoder.decodeSequenceEnd() != 0) return -1;
    if (!whereNode) return -1;
    m_selectList = selectList;
    m_whereNode = whereNode;
    m_compiled.reset();
    m_orderBy = orderBy;
    return 0;
}

void QueryStmt::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<QueryStmt>\n";
    if (m_selectList) {
        m_selectList->streamOut(out, format, indent + 1);
        out << '\n';
    }
    if (m_whereNode) {
        m_whereNode->streamOut(out, format, indent + 1);
        out << '\n';
    }
    if (m_orderBy) {
        m_orderBy->streamOut(out, format, indent + 1);
        out << '\n';
    }
    Core::writeIndent(out, indent);
    out << "</QueryStmt>";
}

Core::Ref<Core::Exception> QueryStmt::initialize() {
    if (!m_whereNode) {
        return nullptr;
    }
    Core::Ref<QueryNode> root = m_whereNode;
    XQ_RETURN_IF_ERROR(root->reduceNode(root));
    m_whereNode = root;
    m_compiled.reset();
    return nullptr;
}

Core::Ref<Core::Exception> QueryStmt::verifyCondition(const QueryNode* condition,
                                                      Core::TupleDef* def,
                                                      const Core::StringValue& text) {
    Core::Ref<Core::Tuple> probe(new ProbeTuple(def));
    const Core::TupleAdapter adapter(probe.get(), nullptr, false, 0);
    Core::Value value;
    XQ_RETURN_IF_ERROR(condition->visit(adapter, value));
    if (value.getType() == Core::TYPE_BOOL) {
        return nullptr;
    }
    if (value.isNone()) {
        return XQ_ERROR(QueryErrors::BAD_OPERAND, Core::StringValue("invalid query=") + text);
    }
    return XQ_ERROR(QueryErrors::BAD_OPERAND,
                    Core::StringValue("root node does not evaluate to boolean type, value=") +
                        value.getTypeAsString());
}

Core::Ref<Core::Exception> QueryStmt::verify(Core::TupleDef* def, Core::IndexDef* keyDef) {
    if (m_selectList) {
        for (const Core::StringValue& name : *m_selectList) {
            if (!isField(def, name)) {
                return XQ_ERROR(QueryErrors::BAD_OPERAND,
                                Core::StringValue("unknown field in select clause, name=") + name);
            }
        }
        if (keyDef) {
            m_selectList->merge(*keyDef->getFieldNames());
        }
    }
    if (m_whereNode) {
        XQ_RETURN_IF_ERROR(verifyCondition(m_whereNode.get(), def, m_queryText));
        const bool prepared = m_compiled && m_compiled->getTupleDef() == def &&
                              m_compiled->getCondition() == m_whereNode.get();
        if (!prepared) m_compiled = CompiledFilter::compile(m_whereNode.get(), def);
    }
    if (m_orderBy) {
        for (const Core::StringValue& name : *m_orderBy->getOrderFields()) {
            if (!isField(def, name)) {
                return XQ_ERROR(QueryErrors::BAD_OPERAND,
                                Core::StringValue("unknown field in order by, name=") + name);
            }
        }
    }
    return nullptr;
}

Core::Ref<Core::Exception> QueryStmt::eval(Core::Value& result,
                                           const Core::TupleAdapter& tuple) const {
    if (!m_whereNode) {
        return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "query statement has no condition");
    }
    XQ_RETURN_IF_ERROR(m_compiled ? m_compiled->eval(tuple, result)
                                  : m_whereNode->visit(tuple, result));
    return nullptr;
}

bool QueryStmt::isAscending() const { return m_orderBy ? m_orderBy->isAscending() : true; }

Core::StringList* QueryStmt::getOrderFields() const {
    return m_orderBy ? m_orderBy->getOrderFields() : nullptr;
}
