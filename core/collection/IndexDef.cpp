#include "core/collection/IndexDef.h"

#include <ostream>
#include <string>

#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

namespace Core {

const Core::Type IndexDef::TYPE("IndexDef");
const TClass<IndexDef> IndexDef::CLASS(IndexDef::TYPE);

IndexDef::IndexDef() : m_indexType(TREE_INDEX), m_fieldNames(new StringList()) {}

IndexDef::~IndexDef() {
    // The list first, then the name, as they were taken.
    m_fieldNames.reset();
}

const Core::Type& IndexDef::getCommonType() const { return TYPE; }

const char* IndexDef::getIndexTypeAsStr(IndexType type) {
    switch (type) {
        case HASH_INDEX: return "hash_index";
        case TREE_INDEX: return "tree_index";
    }
    return "unknown index type";
}

void IndexDef::addFieldName(const StringValue& name) { m_fieldNames->push_back(name); }

void IndexDef::clearFieldNames() { m_fieldNames->clear(); }

void IndexDef::setFieldNames(StringList* list) {
    if (!list || list == m_fieldNames.get()) return;
    m_fieldNames = Ref<StringList>::share(list);
}

bool IndexDef::isClone(IndexDef* other) const {
    return StringList::isEqual(m_name, other->m_name) && m_indexType == other->m_indexType &&
           m_fieldNames->isClone(other->m_fieldNames.get());
}

Ref<Exception> IndexDef::checkCompatible(IndexDef* other, bool checkType) const {
    // Reported under the public operation that asked, and under the class's
    // name rather than the source file, as the other schema checks are.
    const char* function = checkType ? "isCompatible" : "isRecoveryCompatible";
    auto fail = [&](const std::string& msg) {
        return Ref<Exception>(
            new Exception(CoreErrors::INVALID_ARG, StringValue(msg), "IndexDef", __LINE__, function));
    };
    if (!StringList::isEqual(m_name, other->m_name)) return fail("index names are different");
    if (checkType && m_indexType != other->m_indexType)
        return fail(std::string("index types are different for [") + m_name.str() +
                    "] current=" + getIndexTypeAsStr(m_indexType) + " other " +
                    getIndexTypeAsStr(other->m_indexType));
    uint64_t n = m_fieldNames->size();
    uint64_t m = other->m_fieldNames->size();
    if (n != m)
        return fail("index field counts are different current=" + std::to_string(n) +
                    ", other=" + std::to_string(m));
    for (uint64_t i = 0; i < n; ++i) {
        const StringValue& a = (*m_fieldNames)[i];
        const StringValue& b = (*other->m_fieldNames)[i];
        if (!StringList::isEqual(a, b))
            return fail("index field names do not match current=" + a.str() + " other=" + b.str());
    }
    return Ref<Exception>();
}

Ref<Exception> IndexDef::isCompatible(IndexDef* other) const {
    return checkCompatible(other, true);
}

Ref<Exception> IndexDef::isRecoveryCompatible(IndexDef* other) const {
    return checkCompatible(other, false);
}

void IndexDef::serialize(Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    m_name.serialize(encoder);
    encoder.writeInt32(m_indexType);
    m_fieldNames->serialize(encoder);
    encoder.writeEnd();
}

int32_t IndexDef::deserialize(Decoder& decoder) {
    const char* name = nullptr;
    if (decoder.peekTag() != TAG_OBJECT_HEADER || decoder.readObjectHeader(name) != 0 || !name ||
        TYPE != Core::Type(name))
        return -1;

    // The field-name list is required, so an early end fails on its header:
    // name and type are read only when their items are there.
    if (decoder.peekTag() != TAG_END) {
        if (decoder.peekTag() != TYPE_STRING || m_name.deserialize(decoder) != 0) return -1;
    }
    if (decoder.peekTag() != TAG_END) {
        int32_t type = 0;
        if (decoder.readInt32(type) != 0) return -1;
        m_indexType = static_cast<IndexType>(type);
    }
    if (decoder.peekTag() != TAG_OBJECT_HEADER || m_fieldNames->deserialize(decoder) != 0)
        return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void IndexDef::streamOut(std::ostream& out, Format, int indent) const {
    writeIndent(out, indent);
    out << "<IndexDef>\n";
    writeIndent(out, indent);
    out << "\t<name> " << m_name << " </name>\n";
    writeIndent(out, indent);
    out << "\t<index_type> " << getIndexTypeAsStr(m_indexType) << " </index_type>\n";
    writeIndent(out, indent);
    out << "\t<field_names> ";
    for (uint64_t i = 0; i < m_fieldNames->size(); ++i) {
        if (i) out << ',';
        out << (*m_fieldNames)[i];
    }
    out << " </field_names>\n";
    writeIndent(out, indent);
    out << "</IndexDef>";
}

}  // namespace Core
