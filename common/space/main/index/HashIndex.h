#pragma once

#include "common/space/main/index/Index.h"

// The common base of the two hash indexes: entries found by the hash of
// their key, walked in the hash table's order, no backward steps.
class HashIndex : public Index {
public:
    HashIndex();
    explicit HashIndex(Core::IndexDef* def);
    ~HashIndex() override;

    // "<HashIndex>", the definition one level deeper, the size, "</HashIndex>".
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
};
