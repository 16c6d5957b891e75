#include "core/collection/TupleDef.h"

#include <ostream>
#include <string>

#include "core/collection/IndexDef.h"
#include "core/collection/StringList.h"
#include "core/collection/Tuple.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

namespace Core {

const Core::Type TupleDef::TYPE("TupleDef");
const TClass<TupleDef> TupleDef::CLASS(TupleDef::TYPE);

namespace {

const char* boolText(bool v) { return v ? "true" : "false"; }

std::string typeText(int32_t type) {
    const char* name = FieldDef::getFieldTypeAsString(type);
    return name ? name : "unknown(" + std::to_string(type) + ")";
}

Ref<Exception> invalidArg(const std::string& msg, const char* function, int line) {
    return Ref<Exception>(
        new Exception(CoreErrors::INVALID_ARG, StringValue(msg), XQ_FILE, line, function));
}

}  // namespace

TupleDef::TupleDef()
    : m_fieldDefs(new FieldDefList()),
      m_keyFieldDefs(new FieldDefList()),
      m_distributionFieldDefs(new FieldDefList()),
      m_versionNum(0) {}

// Members go in reverse order: the provider, the maps, then the lists.
TupleDef::~TupleDef() = default;

const Core::Type& TupleDef::getCommonType() const { return TYPE; }

void TupleDef::putFieldDef(FieldDef* def) {
    if (!def) return;
    m_fullLayout.reset();
    // Held before the old entry goes, which may be def itself.
    TRef<FieldDef> held(Ref<FieldDef>::share(def));
    takeFieldDef(def->getName());
    m_fieldDefs->push_back(held);
    m_fieldDefMap.insert(def->getName(), held);
}

Ref<FieldDef> TupleDef::takeFieldDef(const StringValue& name) {
    m_fullLayout.reset();
    for (uint64_t i = 0; i < m_fieldDefs->size(); ++i) {
        FieldDef* def = (*m_fieldDefs)[i].get();
        if (def && StringList::isEqual(def->getName(), name)) {
            Ref<FieldDef> taken = (*m_fieldDefs)[i];
            m_fieldDefMap.erase(name);
            m_fieldDefs->erase(m_fieldDefs->begin() += i);
            return taken;
        }
    }
    return Ref<FieldDef>();
}

uint32_t TupleDef::getFieldPos(const StringValue& name) const {
    const TRef<FieldDef>* def = m_fieldDefMap.find(name);
    return def && *def ? (*def)->getPosition() : FieldDef::INVALID_POS;
}

FieldDef* TupleDef::getFieldDef(const StringValue& name) const {
    const TRef<FieldDef>* def = m_fieldDefMap.find(name);
    return def ? def->get() : nullptr;
}

FieldDef* TupleDef::getFieldDef(uint32_t pos) const {
    return pos < m_fieldDefs->size() ? (*m_fieldDefs)[pos].get() : nullptr;
}

Ref<Exception> TupleDef::build(IndexDef* keyDef, StringList* distribution) {
    m_fullLayout.reset();
    m_keyFieldDefs->clear();
    if (distribution) m_distributionFieldDefs->clear();
    m_keyFieldDefMap.clear();

    for (uint64_t i = 0; i < m_fieldDefs->size(); ++i) {
        if ((*m_fieldDefs)[i]) (*m_fieldDefs)[i]->setPosition(static_cast<uint32_t>(i));
    }
    // A field marked as a key by its creator can never hold an encrypted
    // value (the tuple refuses it), so the definition is refused at once.
    for (uint64_t i = 0; i < m_fieldDefs->size(); ++i) {
        FieldDef* def = (*m_fieldDefs)[i].get();
        if (def && def->isKey() && def->isEncrypted())
            return invalidArg("for keydef, field name='" + def->getName().str() +
                                  "' is encrypted; a key field cannot be encrypted",
                              "build", __LINE__);
    }

    StringList* keyNames = keyDef ? keyDef->getFieldNames() : nullptr;
    if (!keyNames || keyNames->size() == 0)
        return invalidArg("no key field provided", "build", __LINE__);
    for (uint64_t i = 0; i < keyNames->size(); ++i) {
        const StringValue& name = (*keyNames)[i];
        if (name.isEmpty())
            return invalidArg("for keydef, empty field name is provided", "build", __LINE__);
        const TRef<FieldDef>* def = m_fieldDefMap.find(name);
        if (!def || !*def)
            return invalidArg(
                "for keydef, field name='" + name.str() + "' is not found in spacedef", "build",
                __LINE__);
        // Tuples are ordered, hashed and placed by their key values, and a
        // lookup by key compares them in the clear: an encrypted key could
        // never be found again.
        if ((*def)->isEncrypted())
            return invalidArg("for keydef, field name='" + name.str() +
                                  "' is encrypted; a key field cannot be encrypted",
                              "build", __LINE__);
        m_keyFieldDefs->push_back(*def);
        m_keyFieldDefMap.insert(name, *def);
    }

    if (!distribution || distribution->size() == 0) {
        m_fullLayout = Tuple::makeFullLayout(this);
        return Ref<Exception>();
    }
    for (uint64_t i = 0; i < distribution->size(); ++i) {
        const StringValue& name = (*distribution)[i];
        const TRef<FieldDef>* def = m_fieldDefMap.find(name);
        if (!def || !*def)
            return invalidArg("for distribution definition, field name='" + name.str() +
                                  "' is not found in spacedef",
                              "build", __LINE__);
        if (!m_keyFieldDefMap.find(name))
            return invalidArg("for distribution definition, field name='" + name.str() +
                                  "' is not found in keydef",
                              "build", __LINE__);
        m_distributionFieldDefs->push_back(*def);
    }
    m_fullLayout = Tuple::makeFullLayout(this);
    return Ref<Exception>();
}

Ref<Exception> TupleDef::build(IndexDef* keyDef) {
    XQ_RETURN_IF_ERROR(build(keyDef, nullptr));
    return Ref<Exception>();
}

Ref<Exception> TupleDef::merge(TupleDef* other, bool allowMissing) {
    for (uint64_t i = 0; i < m_fieldDefs->size(); ++i) {
        FieldDef* mine = (*m_fieldDefs)[i].get();
        if (!mine) continue;
        if (!other->getFieldDef(mine->getName()) && !allowMissing)
            return invalidArg("missing field in new SpaceDef, name=" + mine->getName().str(),
                              "merge", __LINE__);
    }

    FieldDefList* theirs = other->getFieldDefList();
    for (uint64_t i = 0; i < theirs->size(); ++i) {
        FieldDef* next = (*theirs)[i].get();
        if (!next) continue;
        FieldDef* mine = getFieldDef(next->getName());
        if (!mine) {
            // A copy of its own: the other definition's field keeps its
            // position, this one is numbered by the next build.
            Ref<FieldDef> copy = ref_cast<FieldDef>(next->clone());
            if (copy) putFieldDef(copy.get());
            continue;
        }
        const std::string name = mine->getName().str();
        if (mine->getType() != next->getType())
            return invalidArg("field types do not match for field [" + name +
                                  "] current=" + typeText(mine->getType()) +
                                  " other=" + typeText(next->getType()),
                              "merge", __LINE__);
        // A field may become nullable, never the reverse: stored tuples may
        // lack it.
        if (mine->isNullable() != next->isNullable() && mine->isNullable())
            return invalidArg("isNullable attributes do not match for field [" + name +
                                  "] current=" + boolText(mine->isNullable()) +
                                  " other=" + boolText(next->isNullable()),
                              "merge", __LINE__);
        if (mine->isEncrypted() != next->isEncrypted())
            return invalidArg("isEncrypted attributes do not match for field [" + name +
                                  "] current=" + boolText(mine->isEncrypted()) +
                                  " other=" + boolText(next->isEncrypted()),
                              "merge", __LINE__);
    }
    return Ref<Exception>();
}

Ref<Exception> TupleDef::isCompatible(TupleDef* newDef) const {
    FieldDefList* next = newDef->getFieldDefList();
    for (uint64_t i = 0; i < m_fieldDefs->size(); ++i) {
        FieldDef* old = (*m_fieldDefs)[i].get();
        if (!old) continue;
        FieldDef* found = newDef->getFieldDef(old->getName());
        if (!found || found->getPosition() >= next->size())
            return invalidArg("field not found in new SpaceDef, name=" + old->getName().str(),
                              "isCompatible", __LINE__);
        XQ_RETURN_IF_ERROR(old->isCompatible(found));
    }
    for (uint64_t i = m_fieldDefs->size(); i < next->size(); ++i) {
        FieldDef* added = (*next)[i].get();
        if (added && !added->isNullable())
            return invalidArg("only nullable fields are allowed, name=" + added->getName().str(),
                              "isCompatible", __LINE__);
    }
    return Ref<Exception>();
}

bool TupleDef::isClone(TupleDef* other) const {
    FieldDefList* theirs = other->getFieldDefList();
    if (m_fieldDefs->size() != theirs->size()) return false;
    for (uint64_t i = 0; i < m_fieldDefs->size(); ++i) {
        FieldDef* a = (*m_fieldDefs)[i].get();
        FieldDef* b = (*theirs)[i].get();
        if (a == b) continue;
        if (!a || !b || !a->isClone(b)) return false;
    }
    return true;
}

bool TupleDef::hasSecuredFields() const {
    for (uint64_t i = 0; i < m_fieldDefs->size(); ++i) {
        if ((*m_fieldDefs)[i] && (*m_fieldDefs)[i]->isEncrypted()) return true;
    }
    return false;
}

void TupleDef::serialize(Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    encoder.writeInt32(m_versionNum);
    for (uint64_t i = 0; i < m_fieldDefs->size(); ++i) {
        if ((*m_fieldDefs)[i]) (*m_fieldDefs)[i]->serialize(encoder);
    }
    encoder.writeEnd();
}

int32_t TupleDef::deserialize(Decoder& decoder) {
    const char* name = nullptr;
    if (decoder.peekTag() != TAG_OBJECT_HEADER || decoder.readObjectHeader(name) != 0 || !name ||
        TYPE != Core::Type(name))
        return -1;

    int32_t tag = decoder.peekTag();
    if (tag == TYPE_INT32) {
        int32_t version = 0;
        if (decoder.readInt32(version) != 0) return -1;
        m_versionNum = version;
    } else if (tag == TAG_END) {
        decoder.noteEnd();
    }
    // Every field definition consumes at least its header or fails, so the
    // loop ends within the bytes given.
    while (decoder.peekTag() != TAG_END) {
        Ref<FieldDef> def(new FieldDef());
        if (def->deserialize(decoder) != 0) return -1;
        putFieldDef(def.get());
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void TupleDef::streamOut(std::ostream& out, Format format, int indent) const {
    writeIndent(out, indent);
    out << "<TupleDef>\n";
    writeIndent(out, indent);
    out << "\t<version_num> " << m_versionNum << " </version_num>\n";
    writeIndent(out, indent);
    out << "\t<bitmap_len> " << (m_fieldDefs->size() + 7) / 8 << " </bitmap_len>\n";
    writeIndent(out, indent);
    out << "\t<field_defs>\n";
    for (uint64_t i = 0; i < m_fieldDefs->size(); ++i) {
        if ((*m_fieldDefs)[i]) (*m_fieldDefs)[i]->streamOut(out, format, indent + 2);
        out << "\n";
    }
    writeIndent(out, indent);
    out << "\t</field_defs>\n";
    writeIndent(out, indent);
    out << "</TupleDef>";
}

}  // namespace Core
