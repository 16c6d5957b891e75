#pragma once

#include "common/space/main/index/Index.h"
#include "core/collection/TList.h"
#include "core/lang/Object.h"

// The indexes a query may use, in the caller's order (the key index first,
// then the built secondary indexes by name); the order decides the
// planner's tie-breaks. Holds a counted reference to each.
class IndexList : public Core::Object, public Core::TList<Core::Ref<Index>> {
public:
    IndexList();
    ~IndexList() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Takes a reference of its own; a null index is not appended.
    void append(Index* index);

    static const Core::Type TYPE;
};
