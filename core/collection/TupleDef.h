#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "core/collection/FieldDef.h"
#include "core/collection/FieldDefList.h"
#include "core/collection/TRbTree.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/security/controller/SecurityProvider.h"

namespace Core {

class IndexDef;
class StringList;

// Field definitions by name.
typedef TMap<StringValue, TRef<FieldDef>> FieldDefMap;

// The schema of the tuples of one space: the fields in position order and by
// name, the key fields, the distribution fields (the key fields that place a
// tuple on a member), the version number every tuple image records and the
// security provider of encrypted fields.
//
// Filled with putFieldDef or deserialize, then built with build(), which gives
// positions and the key and distribution lists; afterwards it is shared
// read-only by every tuple of the space. putFieldDef, takeFieldDef, merge and
// deserialize change the field list without renumbering, so the definition is
// built again after them. No lock: it must not change while it is shared.
class TupleDef : public Object {
public:
    TupleDef();
    ~TupleDef() override;

    const Core::Type& getCommonType() const override;
    // Header "TupleDef", the version as int32, each field definition, end.
    // Positions, key and distribution lists and the provider are not written.
    void serialize(Encoder& encoder) const override;
    // Adds to what the definition holds; 0, or -1 when the bytes are not a
    // tuple definition or a field definition fails to read.
    int32_t deserialize(Decoder& decoder) override;
    void streamOut(std::ostream& out, Format format, int indent) const override;

    // Replaces a field of the same name, appending def at the end. The
    // position is given by the next build.
    void putFieldDef(FieldDef* def);
    // Removes the first field of that name; null when there is none.
    Ref<FieldDef> takeFieldDef(const StringValue& name);
    // The position the field map holds for the name, or INVALID_POS.
    uint32_t getFieldPos(const StringValue& name) const;
    // The field of that name, or null; not counted.
    FieldDef* getFieldDef(const StringValue& name) const;
    // The field at index pos of the field list, or null; not counted.
    FieldDef* getFieldDef(uint32_t pos) const;
    uint64_t getFieldCount() const { return m_fieldDefs->size(); }

    // Numbers the fields and builds the key list from keyDef's field names
    // and, when distribution is not null, the distribution list from it (a
    // null list keeps the previous distribution list). A key field may not be
    // encrypted: a key must be comparable and hashable in the clear.
    Ref<Exception> build(IndexDef* keyDef, StringList* distribution);
    Ref<Exception> build(IndexDef* keyDef);
    // Adds clones of other's fields that this definition lacks and checks
    // the shared ones (type, nullable may only be relaxed, encrypted). With
    // allowMissing, fields other lacks are kept.
    Ref<Exception> merge(TupleDef* other, bool allowMissing);
    // Null when images built under this definition read the same under newDef:
    // every field kept as it was, and added fields nullable.
    Ref<Exception> isCompatible(TupleDef* newDef) const;
    // Same fields at the same indexes (FieldDef::isClone); other not null.
    bool isClone(TupleDef* other) const;
    bool hasSecuredFields() const;

    // The lists are made with the definition and never replaced.
    FieldDefList* getFieldDefList() const { return m_fieldDefs.get(); }
    FieldDefList* getKeyFieldDefList() const { return m_keyFieldDefs.get(); }
    FieldDefList* getDistributionFieldDefList() const { return m_distributionFieldDefs.get(); }
    const FieldDefMap& getFieldDefMap() const { return m_fieldDefMap; }
    const FieldDefMap& getKeyFieldDefMap() const { return m_keyFieldDefMap; }
    int32_t getVersionNum() const { return m_versionNum; }
    void setVersionNum(int32_t version) { m_versionNum = version; }
    SecurityProvider* getSecurityProvider() const { return m_securityProvider.get(); }
    // Takes a reference of its own; null removes the provider.
    void setSecurityProvider(SecurityProvider* provider) {
        m_securityProvider = Ref<SecurityProvider>::share(provider);
    }

    // Where the slots lie in an image that holds every field of a built
    // definition, the usual image; tuple readers take the offsets from here
    // instead of walking the field definitions. Made by a successful build,
    // dropped by any change to the field list; null when some field's type
    // cannot hold a value.
    struct FullLayout {
        struct VarSlot {
            uint32_t pos;
            bool string;  // a string, which must be terminated in its length
        };
        uint32_t fieldCount = 0;
        uint32_t slotsEnd = 0;        // where the variable area begins
        std::vector<uint32_t> slots;  // image offset of each field's slot
        std::vector<VarSlot> vars;    // string and blob slots, in position order
    };
    const FullLayout* getFullLayout() const { return m_fullLayout.get(); }

    static const Core::Type TYPE;
    static const TClass<TupleDef> CLASS;

private:
    Ref<FieldDefList> m_fieldDefs;
    Ref<FieldDefList> m_keyFieldDefs;
    Ref<FieldDefList> m_distributionFieldDefs;
    FieldDefMap m_fieldDefMap;
    FieldDefMap m_keyFieldDefMap;
    int32_t m_versionNum;
    Ref<SecurityProvider> m_securityProvider;
    std::unique_ptr<const FullLayout> m_fullLayout;
};

}  // namespace Core
