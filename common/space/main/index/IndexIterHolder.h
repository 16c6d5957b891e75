#pragma once

#include "common/space/main/index/IndexKey.h"

class IndexConstIterHolder;
class StoredEntry;

// One position in one index, behind a virtual interface so that the store,
// the planner and the cursors walk every kind of index alike. Owned by one
// IndexIter handle; each index family implements it over its container.
class IndexIterHolder {
public:
    virtual ~IndexIterHolder() = default;
    // A new holder at the same position, owned by the caller.
    virtual IndexIterHolder* copy() const = 0;
    virtual IndexConstIterHolder* copyConst() const = 0;
    // The key filed at the position.
    virtual IndexKey& getKey() = 0;
    // The entry at the position (no reference taken).
    virtual StoredEntry* getValue() = 0;
    // Replaces the key object at the position in place; the entry stays.
    virtual void setKey(const IndexKey& key) = 0;
    // Replaces the entry at the position (a reference of its own).
    virtual void setValue(StoredEntry* entry) = 0;
    // Whether the position still fits its container as it now stands.
    virtual bool isValid() const = 0;
    // No entry at the position.
    virtual bool isEnd() const = 0;
    virtual bool equal(const IndexIterHolder* other) const = 0;
    virtual bool equal(const IndexConstIterHolder* other) const = 0;
    virtual void next() = 0;
    // Backwards on ordered indexes; nothing on hash indexes.
    virtual void prev() = 0;
};
