#include "common/space/query/main/cost/QueryCost.h"

#include <ostream>
#include <sstream>

#include "common/space/main/index/Index.h"
#include "common/space/query/main/result/TableScanResult.h"
#include "core/collection/StringList.h"
#include "core/system/Log.h"

const Core::Type QueryCost::TYPE("QueryCost");

namespace {

bool isNumber(int32_t type) { return type >= Core::TYPE_INT8 && type <= Core::TYPE_FLOAT64; }

}  // namespace

QueryCost::QueryCost() : m_indexable(false), m_grouped(false) {}

QueryCost::~QueryCost() = default;

bool QueryCost::isIndexable() const { return false; }

bool QueryCost::canUseIndex(Core::IndexDef::IndexType) const { return false; }

const Core::StringValue& QueryCost::getIndexFieldName() const { return Core::StringValue::getEmptyString(); }

bool QueryCost::isGrouped() const { return false; }

void QueryCost::streamOutEmpty(std::ostream& out, int indent, const char* tag) const {
    Core::writeIndent(out, indent);
    out << '<' << tag << ">\n";
    Core::writeIndent(out, indent);
    out << "</" << tag << '>';
}

void QueryCost::streamOut(std::ostream& out, Core::Format, int indent) const {
    streamOutEmpty(out, indent, getCommonType().getName());
}

void QueryCost::fullScan(Core::Ref<QueryResult>& result, Index* sortIndex) {
    result = new TableScanResult(sortIndex);
}

Core::Value QueryCost::convert(const Core::Value& value, const Core::StringValue& field,
                               Core::TupleDef* def, const Core::StringValue& module,
                               const char* function, const char* castWord) {
    Core::Value copy(value);
    if (!def) return copy;
    const Core::FieldDef* fieldDef = def->getFieldDef(field);
    const int32_t target = fieldDef ? static_cast<int32_t>(fieldDef->getType()) : Core::TYPE_NONE;
    if (copy.getType() == target) return copy;
    bool failed = copy.cast(target, true) != 0;
    // A number that the field's type cannot hold exactly (2.5 for a long
    // field) would move the range's end past entries that match: the search
    // keeps the literal, which the index orders against every number.
    if (!failed && isNumber(value.getType()) && isNumber(target) && copy.compare(value) != 0) {
        failed = true;
        copy = value;
    }
    if (failed && Core::Log::isEnabled(module, Core::LogDefs::FINEST)) {
        std::ostringstream text;
        text << "cast failed for value=" << value << ". " << castWord << " attempt from "
             << value.getTypeAsString() << " to " << Core::Value::getTypeAsString(target);
        Core::Log::write(module, Core::LogDefs::FINEST, XQ_FILE, __LINE__, function, text.str());
    }
    return copy;
}

const Core::StringValue& QueryCost::firstFieldOf(const Index* index) {
    const Core::IndexDef* def = index ? index->getIndexDef() : nullptr;
    if (!def || def->getFieldCount() == 0) return Core::StringValue::getEmptyString();
    return (*def->getFieldNames())[0];
}
