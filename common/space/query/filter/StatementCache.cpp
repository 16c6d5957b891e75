#include "common/space/query/filter/StatementCache.h"

#include <cstdio>

#include "core/collection/StringList.h"

namespace {

std::string keyOf(const Core::StringValue& spaceName, const Core::StringValue& text,
                  const Core::TupleDef* def) {
    std::string key(spaceName.c_str(), spaceName.length());
    key.push_back('\0');
    key.append(text.c_str(), text.length());
    if (def) {
        char address[2 + 2 * sizeof(void*) + 1];
        std::snprintf(address, sizeof address, "%p", static_cast<const void*>(def));
        key.push_back('\0');
        key.append(address);
    }
    return key;
}

}  // namespace

StatementCache& StatementCache::instance() {
    // Never destroyed: filters may still be released while the process ends.
    static StatementCache* cache = new StatementCache();
    return *cache;
}

Core::Ref<QueryStmt> StatementCache::share(const QueryStmt& stmt) {
    Core::Ref<QueryStmt> copy(new QueryStmt(stmt.getModuleName(), stmt.getQueryText()));
    if (stmt.getSelectList()) {
        Core::Ref<Core::StringList> names(new Core::StringList(*stmt.getSelectList()));
        copy->setSelectList(names.get());
    }
    copy->setWhereNode(stmt.getWhereNode());
    copy->setOrderBy(stmt.getOrderBy());
    return copy;
}

Core::Ref<QueryStmt> StatementCache::findParsed(const Core::StringValue& spaceName,
                                                const Core::StringValue& text) {
    if (text.length() > MAX_KEPT_TEXT) return Core::Ref<QueryStmt>();
    Core::Ref<Core::Object> found = find(keyOf(spaceName, text, nullptr));
    const QueryStmt* stmt = dynamic_cast<const QueryStmt*>(found.get());
    return stmt ? share(*stmt) : Core::Ref<QueryStmt>();
}

void StatementCache::storeParsed(const Core::StringValue& spaceName, const Core::StringValue& text,
                                 const QueryStmt& stmt) {
    if (text.length() > MAX_KEPT_TEXT) return;
    Core::Ref<QueryStmt> kept = share(stmt);
    store(keyOf(spaceName, text, nullptr), kept.get());
}

Core::Ref<CompiledFilter> StatementCache::findPrepared(const Core::StringValue& spaceName,
                                                       const Core::StringValue& text,
                                                       const Core::TupleDef* def) {
    if (text.length() > MAX_KEPT_TEXT || !def) return Core::Ref<CompiledFilter>();
    Core::Ref<Core::Object> found = find(keyOf(spaceName, text, def));
    return Core::Ref<CompiledFilter>::share(dynamic_cast<CompiledFilter*>(found.get()));
}

void StatementCache::storePrepared(const Core::StringValue& spaceName,
                                   const Core::StringValue& text, CompiledFilter* compiled) {
    if (text.length() > MAX_KEPT_TEXT || !compiled) return;
    store(keyOf(spaceName, text, compiled->getTupleDef()), compiled);
}

Core::Ref<Core::Object> StatementCache::find(const std::string& key) {
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_index.find(key);
    if (it == m_index.end()) return Core::Ref<Core::Object>();
    m_entries.splice(m_entries.begin(), m_entries, it->second);
    return it->second->value;
}

void StatementCache::store(const std::string& key, Core::Object* value) {
    Core::Ref<Core::Object> dropped;  // released outside the lock
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_index.find(key);
    if (it != m_index.end()) {
        it->second->value = Core::Ref<Core::Object>::share(value);
        m_entries.splice(m_entries.begin(), m_entries, it->second);
        return;
    }
    m_entries.push_front(Entry{key, Core::Ref<Core::Object>::share(value)});
    m_index[key] = m_entries.begin();
    if (m_entries.size() > MAX_ENTRIES) {
        dropped = m_entries.back().value;
        m_index.erase(m_entries.back().key);
        m_entries.pop_back();
    }
}

size_t StatementCache::size() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_entries.size();
}

void StatementCache::clear() {
    std::list<Entry> dropped;
    std::lock_guard<std::mutex> guard(m_mutex);
    m_index.clear();
    dropped.swap(m_entries);
}
