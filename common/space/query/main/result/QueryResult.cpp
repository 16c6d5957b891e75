#include "common/space/query/main/result/QueryResult.h"

#include <cstring>

const Core::Type QueryResult::TYPE("QueryResult");

QueryResult::QueryResult() : m_needsEval(true) {}

QueryResult::~QueryResult() = default;

Core::StringValue QueryResult::indexNameOf(const Core::StringValue& name) {
    if (name.length() == 4 && std::memcmp(name.c_str(), "$key", 4) == 0) return Core::StringValue("KeyIndex");
    return name;
}
