#pragma once

#include "common/space/main/index/IndexKey.h"

class IndexIterHolder;
class StoredEntry;

// The read-only partner of IndexIterHolder, owned by one ConstIndexIter.
class IndexConstIterHolder {
public:
    virtual ~IndexConstIterHolder() = default;
    virtual IndexConstIterHolder* copy() const = 0;
    virtual const IndexKey& getKey() const = 0;
    virtual StoredEntry* getValue() const = 0;
    virtual bool isValid() const = 0;
    virtual bool isEnd() const = 0;
    virtual bool equal(const IndexIterHolder* other) const = 0;
    virtual bool equal(const IndexConstIterHolder* other) const = 0;
    virtual void next() = 0;
    virtual void prev() = 0;
};
