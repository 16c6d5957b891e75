#pragma once

#include <cstdint>
#include <iosfwd>

#include "common/space/main/SpaceDef.h"
#include "core/collection/FieldDefList.h"
#include "core/collection/IndexDef.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/StringList.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

// A space's complete definition: its settings and its schema (tuple
// definition, key, distribution fields, secondary indexes). It is the unit in
// which a space is defined, stored, sent and altered.
//
// Filled once by initialize (directly, through deserialize, or as the result
// of getCompatible) and then shared read-only. An alteration never changes a
// definition a space holds: getCompatible builds a new one.
class FullSpaceDef : public Core::Object {
public:
    // Every part null: to be filled by initialize or deserialize.
    FullSpaceDef();
    ~FullSpaceDef() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // The five defining parts in the order settings, tuple definition, key,
    // indexes, distribution fields; the derived parts are not written.
    void serialize(Core::Encoder& encoder) const override;
    // 0 when the parts read and initialize accepts them. -1 otherwise: a
    // malformed form leaves the definition as it was; a form that reads but
    // does not validate keeps the validation error in getInitError().
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Takes the five parts (a reference of its own to each), records the key
    // and distribution fields in the tuple definition, checks the indexes
    // against it, builds the index field list and completes the persistence
    // settings in spaceDef itself (shared-nothing loads manually; a missing
    // persistence policy becomes sync for shared-all and async for
    // shared-nothing). On failure the parts stay taken and nothing later is
    // done. None of the parts may be null; the two lists may be empty.
    Core::Ref<Core::Exception> initialize(SpaceDef* spaceDef, Core::TupleDef* tupleDef,
                                          Core::IndexDef* keyDef, Core::StringList* distributionDef,
                                          Core::IndexDefList* indexDefList);
    // The key fields in key order, then every further field the indexes use,
    // each once, in index order.
    void setIndexFieldDefList();

    // The five defining parts are each identical; the derived ones are not
    // compared. False for null.
    bool isClone(const FullSpaceDef* other) const;
    // Whether a space holding this definition may be altered to newDef. On
    // success adopted refers to a new definition: newDef's settings (the same
    // object), this definition's fields in their positions followed by the
    // fields newDef adds (which must be nullable), and newDef's key,
    // distribution fields and indexes. On failure adopted is left alone.
    // Neither definition is changed, except that newDef's settings are
    // completed as initialize does.
    Core::Ref<Core::Exception> getCompatible(Core::Ref<FullSpaceDef>& adopted,
                                             FullSpaceDef* newDef) const;

    SpaceDef* getSpaceDef() const { return m_spaceDef.get(); }
    Core::TupleDef* getTupleDef() const { return m_tupleDef.get(); }
    Core::IndexDef* getKeyDef() const { return m_keyDef.get(); }
    Core::StringList* getDistributionDef() const { return m_distributionDef.get(); }
    Core::IndexDefList* getIndexDefList() const { return m_indexDefList.get(); }
    Core::FieldDefList* getIndexFieldDefList() const { return m_indexFieldDefList.get(); }
    // The error of the initialize run by the last deserialize, or null.
    Core::Exception* getInitError() const { return m_initError.get(); }

    static const Core::Type TYPE;
    static const Core::TClass<FullSpaceDef> CLASS;

private:
    Core::Ref<SpaceDef> m_spaceDef;
    Core::Ref<Core::TupleDef> m_tupleDef;
    Core::Ref<Core::IndexDef> m_keyDef;
    Core::Ref<Core::StringList> m_distributionDef;
    Core::Ref<Core::IndexDefList> m_indexDefList;
    Core::Ref<Core::FieldDefList> m_indexFieldDefList;
    Core::Ref<Core::Exception> m_initError;
};
