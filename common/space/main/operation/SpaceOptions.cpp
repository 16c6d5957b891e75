#include "common/space/main/operation/SpaceOptions.h"

#include "common/space/query/filter/SpaceFilter.h"
#include "common/space/query/main/tree/QueryErrors.h"

namespace {

Core::Ref<Core::Exception> traced(Core::Ref<Core::Exception> error, const char* function) {
    error->trace("SpaceOptions", __LINE__, function);
    return error;
}

}  // namespace

Core::Ref<Core::Exception> SpaceOptions::validateFilter(Core::Ref<QueryNode>& tree, const Core::StringValue& spaceName,
                                                        const Core::StringValue& filter, FullSpaceDef* def) {
    if (filter.isEmpty()) return nullptr;
    Core::Ref<SpaceFilter> compiled(new SpaceFilter(filter));
    if (Core::Ref<Core::Exception> error = compiled->initialize(spaceName)) return traced(error, "validateFilter");
    if (def) {
        if (Core::Ref<Core::Exception> error = compiled->validate(def->getTupleDef(), def->getKeyDef()))
            return traced(error, "validateFilter");
    }
    QueryStmt* stmt = compiled->getQueryStmt();
    QueryNode* where = stmt ? stmt->getWhereNode() : nullptr;
    if (tree.get() != where) tree = Core::Ref<QueryNode>::share(where);
    return nullptr;
}

Core::Ref<Core::Exception> SpaceOptions::updateFields(Core::StringList* fields, FullSpaceDef* def) {
    if (!fields || fields->empty() || !def) return nullptr;
    if (def->getKeyDef() && def->getKeyDef()->getFieldNames()) fields->merge(*def->getKeyDef()->getFieldNames());
    Core::TupleDef* tupleDef = def->getTupleDef();
    for (uint64_t i = 0; i < fields->size(); ++i) {
        if (tupleDef && tupleDef->getFieldDef((*fields)[i])) continue;
        return Core::Ref<Core::Exception>(new Core::Exception(QueryErrors::UNKNOWN_FIELD,
                                                              Core::StringValue("field_name=") + (*fields)[i],
                                                              "SpaceOptions", __LINE__, "updateFields"));
    }
    return nullptr;
}
