#pragma once

#include "core/collection/TVector.h"
#include "core/lang/Object.h"
#include "core/services/basic/ResourceId.h"

// Ids of entries in order, as a browser fetches them.
class EntryIdList : public Core::Object, public Core::TVector<Core::TRef<Core::ResourceId>> {
public:
    EntryIdList();
    ~EntryIdList() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header "EntryIdList", one "ResourceId" block each, end.
    void serialize(Core::Encoder& encoder) const override;
    // Appends the ids read; a failing one fails the list and keeps those
    // before it.
    int32_t deserialize(Core::Decoder& decoder) override;

    static const Core::Type TYPE;
    static const Core::TClass<EntryIdList> CLASS;
};
