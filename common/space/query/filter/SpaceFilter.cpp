#include "common/space/query/filter/SpaceFilter.h"

#include <ostream>
#include <sstream>

#include "common/space/query/filter/CompiledFilter.h"
#include "common/space/query/filter/QueryParser.h"
#include "common/space/query/filter/StatementCache.h"
#include "core/lang/CoreErrors.h"
#include "common/space/query/main/tree/QueryNode.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/system/Log.h"

const Core::Type SpaceFilter::TYPE("SpaceFilter");
const Core::TClass<SpaceFilter> SpaceFilter::CLASS(SpaceFilter::TYPE);

SpaceFilter::SpaceFilter() : m_queryStmt(new QueryStmt()) {}

SpaceFilter::SpaceFilter(const Core::StringValue& text) : m_filter(text) {}

SpaceFilter::~SpaceFilter() = default;

void SpaceFilter::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    m_spaceName.serialize(encoder);
    if (m_queryStmt) {
        m_queryStmt->serialize(encoder);
    } else {
        // A filter that was never compiled; the reader refuses it.
        encoder.writeNone();
    }
    encoder.writeEnd();
}

int32_t SpaceFilter::deserialize(Core::Decoder& decoder) {
    if (QueryNode::readHeader(TYPE, decoder) != 0) return -1;
    if (decoder.peekTag() != Core::TYPE_STRING) return -1;
    Core::StringValue spaceName;
    if (spaceName.deserialize(decoder) != 0) return -1;
    if (decoder.peekTag() != Core::TAG_OBJECT_HEADER) return -1;
    Core::Ref<QueryStmt> stmt(new QueryStmt());
    if (stmt->deserialize(decoder) != 0) return -1;
    if (decoder.decodeSequenceEnd() != 0) return -1;
    m_spaceName = spaceName;
    m_queryStmt = stmt;
    return 0;
}

void SpaceFilter::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<SpaceFilter>";
    Core::writeIndent(out, indent);
    out << "\t<Filter>" << m_filter.str() << "</Filter>\n";
    if (m_queryStmt) {
        m_queryStmt->streamOut(out, format, indent + 1);
    }
    out << '\n';
    Core::writeIndent(out, indent);
    out << "</SpaceFilter>";
}

Core::Ref<Core::Exception> SpaceFilter::initialize(const Core::StringValue& spaceName) {
    m_spaceName = spaceName;
    Core::Ref<QueryStmt> stmt = StatementCache::instance().findParsed(m_spaceName, m_filter);
    if (!stmt) {
        Core::Ref<Core::Exception> err;
        {
            QueryParser parser(m_spaceName);
            err = parser.parse(stmt, m_filter);
        }
        if (!err) err = stmt->initialize();
        if (err) {
            m_initError = err;
            XQ_RETURN_IF_ERROR(err);
        }
        StatementCache::instance().storeParsed(m_spaceName, m_filter, *stmt);
    }
    m_initError.reset();
    m_queryStmt = stmt;
    XQ_LOG(m_spaceName, Core::LogDefs::FINEST, "executing query using [" << m_filter.str() << "]");
    if (Core::Log::isEnabled(m_spaceName, Core::LogDefs::FINEST)) {
        std::ostringstream dump;
        m_queryStmt->streamOut(dump, Core::FORMAT_COMPACT, 0);
        XQ_LOG(m_spaceName, Core::LogDefs::FINEST, "\n" << dump.str());
    }
    return nullptr;
}

Core::Ref<Core::Exception> SpaceFilter::validate(Core::TupleDef* tupleDef,
                                                 Core::IndexDef* keyIndexDef) {
    if (!m_queryStmt) return notCompiled();
    // A filter made from a text takes the condition prepared for this
    // definition by an earlier filter of the same text, and leaves its own.
    const bool cached = !m_filter.isEmpty() && m_queryStmt->getQueryText() == m_filter;
    if (cached && !m_queryStmt->getCompiled()) {
        Core::Ref<CompiledFilter> prepared =
            StatementCache::instance().findPrepared(m_spaceName, m_filter, tupleDef);
        if (prepared && prepared->getCondition() == m_queryStmt->getWhereNode())
            m_queryStmt->setCompiled(prepared.get());
    }
    XQ_RETURN_IF_ERROR(m_queryStmt->verify(tupleDef, keyIndexDef));
    if (cached) StatementCache::instance().storePrepared(m_spaceName, m_filter, m_queryStmt->getCompiled());
    return nullptr;
}

Core::Ref<Core::Exception> SpaceFilter::evaluate(const Core::TupleAdapter& tuple, bool& result) {
    result = false;
    if (!m_queryStmt) return notCompiled();
    Core::Value value;
    XQ_RETURN_IF_ERROR(m_queryStmt->eval(value, tuple));
    result = value.getBool();
    return nullptr;
}

Core::StringList* SpaceFilter::getOrderFields() {
    return m_queryStmt ? m_queryStmt->getOrderFields() : nullptr;
}

bool SpaceFilter::isAscending() { return m_queryStmt ? m_queryStmt->isAscending() : true; }

Core::Ref<Core::Exception> SpaceFilter::notCompiled() const {
    if (m_initError) return XQ_ERROR(m_initError->getRootCause(), m_initError->getRootMsg());
    return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "filter is not initialized");
}

void SpaceFilter::setFilter(const Core::StringValue& text) {
    m_filter = text;
    if (m_queryStmt) {
        m_queryStmt->setQueryText(text);
    }
}
