#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/collection/StringList.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

namespace Core {

// An index of a space: its name, its kind and the fields it covers, in order.
// The same class describes a space's key, from which the tuple definition
// builds its key fields, and each secondary index.
class IndexDef : public Object {
public:
    enum IndexType : int32_t {
        HASH_INDEX = 0,
        TREE_INDEX = 1,
    };

    // Empty name, a tree index and a new empty field-name list.
    IndexDef();
    ~IndexDef() override;

    const Core::Type& getCommonType() const override;
    void serialize(Encoder& encoder) const override;
    // 0, or -1 when the bytes are not an index definition; the field-name
    // list is required.
    int32_t deserialize(Decoder& decoder) override;
    // The format is not used.
    void streamOut(std::ostream& out, Format format, int indent) const override;

    // "hash_index", "tree_index", or "unknown index type" for any other
    // number (a read keeps whatever number it finds).
    static const char* getIndexTypeAsStr(IndexType type);
    static const char* getIndexTypeAsStr(int32_t type) {
        return getIndexTypeAsStr(static_cast<IndexType>(type));
    }

    const StringValue& getName() const { return m_name; }
    void setName(const StringValue& name) { m_name = name; }
    IndexType getIndexType() const { return m_indexType; }
    void setIndexType(IndexType type) { m_indexType = type; }

    // Field names in index order; duplicates are not refused.
    StringList* getFieldNames() const { return m_fieldNames.get(); }
    void addFieldName(const StringValue& name);
    // Empties the list; the list object stays the same (and stays shared).
    void clearFieldNames();
    // Shares list instead of the own list; later changes through either holder
    // are seen by both. A null list is ignored: the definition always has one.
    void setFieldNames(StringList* list);
    uint64_t getFieldCount() const { return m_fieldNames->size(); }

    // Equal names, types and field names; other must not be null.
    bool isClone(IndexDef* other) const;
    // Null when other may stand for this index; else an INVALID_ARG error
    // naming the first difference (name, type, field count, field names).
    Ref<Exception> isCompatible(IndexDef* other) const;
    // As isCompatible without the index type: a stored index of either kind
    // can be rebuilt from the same fields.
    Ref<Exception> isRecoveryCompatible(IndexDef* other) const;

    static const Core::Type TYPE;
    static const TClass<IndexDef> CLASS;

private:
    Ref<Exception> checkCompatible(IndexDef* other, bool checkType) const;

    StringValue m_name;
    IndexType m_indexType;
    Ref<StringList> m_fieldNames;
};

}  // namespace Core
