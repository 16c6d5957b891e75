#pragma once

#include <cstdint>
#include <iosfwd>

#include "common/space/main/index/ConstIndexIter.h"
#include "common/space/main/index/IndexIter.h"
#include "common/space/main/index/IndexKey.h"
#include "core/collection/IndexDef.h"
#include "core/collection/Tuple.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

class StoredEntry;
class UniqueTuple;

// The one interface through which the entry store, the planner, the query
// results and the cursors use every index of a space. A primary index is
// unique on the space key; a secondary index files one entry per entry id
// under each key. Used only on the space's actor thread; nothing is locked.
class Index : public Core::Object {
public:
    Index();
    explicit Index(Core::IndexDef* def);
    ~Index() override;

    // Takes the entry store's name (the log module) and the definition.
    void initialize(const Core::StringValue& name, Core::IndexDef* def);

    // "<Index>", the definition one level deeper, the size, "</Index>".
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    Core::IndexDef* getIndexDef() const { return m_indexDef.get(); }
    const Core::StringValue& getName() const { return m_name; }
    // False while an index added to a running space is being filled.
    bool isBuilt() const { return m_isBuilt; }
    void setBuilt(bool built) { m_isBuilt = built; }

    virtual uint64_t size() const = 0;
    virtual void insert(StoredEntry* entry) = 0;
    // Files entry under key, the key this index would build for it (taken
    // from another index of the same definition); the same as insert here.
    virtual void insert(StoredEntry* entry, const IndexKey& key);
    // An entry filed under the tuple's key (no reference added), or null.
    virtual StoredEntry* get(Core::Tuple* tuple) const = 0;
    virtual void erase(StoredEntry* entry) = 0;
    virtual void clear() = 0;
    virtual IndexIter find(StoredEntry* entry) = 0;
    virtual IndexIter find(Core::Tuple* tuple) = 0;
    virtual ConstIndexIter find(StoredEntry* entry) const = 0;
    virtual ConstIndexIter find(Core::Tuple* tuple) const = 0;
    // The range of entries matching key: [first, last) and its entry count
    // (an estimate on ordered indexes). Both handles are reset first.
    virtual void find(IndexIter& first, IndexIter& last, const IndexKey& key, long& count) = 0;
    virtual void find(ConstIndexIter& first, ConstIndexIter& last, const IndexKey& key,
                      long& count) const = 0;
    virtual IndexIter findNear(Core::Tuple* tuple) = 0;
    // The first entry after, or the last before, the row's place in walking
    // order, whether or not the row's entry is still held.
    virtual IndexIter findNext(UniqueTuple* row) = 0;
    virtual IndexIter findPrevious(UniqueTuple* row) = 0;
    virtual ConstIndexIter findNear(Core::Tuple* tuple) const = 0;
    virtual IndexIter findNear(StoredEntry* entry) = 0;
    virtual ConstIndexIter findNear(StoredEntry* entry) const = 0;
    virtual IndexIter begin() = 0;
    virtual IndexIter end() = 0;
    virtual ConstIndexIter begin() const = 0;
    virtual ConstIndexIter end() const = 0;
    // Nothing at an end position.
    virtual void erase(IndexIter& pos) = 0;
    // Changes whenever the walking order may have changed as a whole; 0
    // unless an index says otherwise.
    virtual int32_t getVersionId() const;

    static const Core::Type TYPE;

protected:
    // The common dump under the given tag.
    void streamOutAs(std::ostream& out, int indent, const char* tag) const;

    Core::Ref<Core::IndexDef> m_indexDef;
    Core::StringValue m_name;
    bool m_isBuilt;
};
