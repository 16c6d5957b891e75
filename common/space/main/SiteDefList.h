#pragma once

#include "common/site/SiteDef.h"
#include "core/collection/TVector.h"
#include "core/lang/Object.h"

// Site definitions in insertion order, as the client interface passes them.
class SiteDefList : public Core::Object, public Core::TVector<Core::Ref<SiteDef>> {
public:
    SiteDefList();
    ~SiteDefList() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header "SiteDefList", one "SiteDef" block each, end.
    void serialize(Core::Encoder& encoder) const override;
    // Appends the definitions read; a failing one fails the list and keeps
    // those before it.
    int32_t deserialize(Core::Decoder& decoder) override;

    static const Core::Type TYPE;
    static const Core::TClass<SiteDefList> CLASS;
};
