#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include "common/space/query/filter/CompiledFilter.h"
#include "common/space/query/filter/QueryStmt.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

// The process's compiled filters, so that a filter text used again is parsed
// and prepared once: normalised statements by space name and text, and
// conditions prepared for a tuple definition by space name, text and that
// definition (held, so that its identity stays its own). Bounded: the least
// recently used entry goes first, and long texts are not kept. Safe for any
// number of threads.
//
// A statement found here is a template: its condition and ORDER BY are
// shared (they are no longer changed once normalised), its select list is
// copied for each user.
class StatementCache {
public:
    static constexpr size_t MAX_ENTRIES = 256;
    static constexpr size_t MAX_KEPT_TEXT = 16 * 1024;

    static StatementCache& instance();

    // A new statement over the cached template's condition, or null.
    Core::Ref<QueryStmt> findParsed(const Core::StringValue& spaceName,
                                    const Core::StringValue& text);
    // Keeps a template made from stmt (which stays the caller's own).
    void storeParsed(const Core::StringValue& spaceName, const Core::StringValue& text,
                     const QueryStmt& stmt);
    Core::Ref<CompiledFilter> findPrepared(const Core::StringValue& spaceName,
                                           const Core::StringValue& text,
                                           const Core::TupleDef* def);
    void storePrepared(const Core::StringValue& spaceName, const Core::StringValue& text,
                       CompiledFilter* compiled);

    size_t size();
    void clear();

    // A statement sharing stmt's condition and ORDER BY, with a copy of its
    // select list.
    static Core::Ref<QueryStmt> share(const QueryStmt& stmt);

private:
    StatementCache() = default;

    Core::Ref<Core::Object> find(const std::string& key);
    void store(const std::string& key, Core::Object* value);

    struct Entry {
        std::string key;
        Core::Ref<Core::Object> value;
    };
    std::mutex m_mutex;
    std::list<Entry> m_entries;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
};
