#include "common/space/main/FullSpaceDef.h"

#include <cstring>
#include <ostream>
#include <string>

#include "common/space/main/SpaceErrors.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type FullSpaceDef::TYPE("FullSpaceDef");
const Core::TClass<FullSpaceDef> FullSpaceDef::CLASS(FullSpaceDef::TYPE);

FullSpaceDef::FullSpaceDef() = default;

FullSpaceDef::~FullSpaceDef() = default;

Core::Ref<Core::Exception> FullSpaceDef::initialize(SpaceDef* spaceDef, Core::TupleDef* tupleDef,
                                                    Core::IndexDef* keyDef,
                                                    Core::StringList* distributionDef,
                                                    Core::IndexDefList* indexDefList) {
    if (!spaceDef || !tupleDef || !keyDef || !distributionDef || !indexDefList)
        return XQ_ERROR(Core::CoreErrors::INVALID_ARG,
                        "a space definition needs its settings, tuple definition, key, "
                        "distribution fields and index list");
    // share() counts first, so passing a part already held keeps it alive.
    m_spaceDef = Core::Ref<SpaceDef>::share(spaceDef);
    m_tupleDef = Core::Ref<Core::TupleDef>::share(tupleDef);
    m_keyDef = Core::Ref<Core::IndexDef>::share(keyDef);
    m_distributionDef = Core::Ref<Core::StringList>::share(distributionDef);
    m_indexDefList = Core::Ref<Core::IndexDefList>::share(indexDefList);

    XQ_RETURN_IF_ERROR(m_tupleDef->build(m_keyDef.get(), m_distributionDef.get()));
    XQ_RETURN_IF_ERROR(m_indexDefList->build(m_tupleDef.get()));

    setIndexFieldDefList();

    // Shared-nothing data is reloaded from each seeder's own files, which an
    // automatic load cannot do; a persisted space needs some write policy.
    if (m_spaceDef->getPersistenceType() == SpaceDef::SHARED_NOTHING)
        m_spaceDef->setLoadPolicy(SpaceDef::LOAD_MANUAL);
    if (m_spaceDef->getPersistencePolicy() == SpaceDef::PERSISTENCE_NONE) {
        if (m_spaceDef->getPersistenceType() == SpaceDef::SHARED_ALL)
            m_spaceDef->setPersistencePolicy(SpaceDef::PERSISTENCE_SYNC);
        else if (m_spaceDef->getPersistenceType() == SpaceDef::SHARED_NOTHING)
            m_spaceDef->setPersistencePolicy(SpaceDef::PERSISTENCE_ASYNC);
    }
    return Core::Ref<Core::Exception>();
}

namespace {

void appendField(Core::FieldDefList& list, Core::FieldDef* def) {
    if (def) list.push_back(Core::TRef<Core::FieldDef>(Core::Ref<Core::FieldDef>::share(def)));
}

bool holdsField(const Core::FieldDefList& list, const Core::StringValue& name) {
    for (uint64_t i = 0; i < list.size(); ++i) {
        if (list[i] && Core::StringList::isEqual(list[i]->getName(), name)) return true;
    }
    return false;
}

}  // namespace

void FullSpaceDef::setIndexFieldDefList() {
    m_indexFieldDefList = new Core::FieldDefList();
    if (!m_tupleDef) return;
    Core::FieldDefList& list = *m_indexFieldDefList;
    if (m_keyDef) {
        const Core::StringList& keyNames = *m_keyDef->getFieldNames();
        for (uint64_t i = 0; i < keyNames.size(); ++i)
            appendField(list, m_tupleDef->getFieldDef(keyNames[i]));
    }
    if (!m_indexDefList) return;
    for (uint64_t i = 0; i < m_indexDefList->size(); ++i) {
        const Core::IndexDef* index = (*m_indexDefList)[i].get();
        if (!index) continue;
        const Core::StringList& names = *index->getFieldNames();
        for (uint64_t j = 0; j < names.size(); ++j) {
            if (!holdsField(list, names[j])) appendField(list, m_tupleDef->getFieldDef(names[j]));
        }
    }
}

bool FullSpaceDef::isClone(const FullSpaceDef* other) const {
    if (!other || !m_spaceDef || !other->m_spaceDef || !m_tupleDef || !other->m_tupleDef ||
        !m_keyDef || !other->m_keyDef || !m_distributionDef || !other->m_distributionDef ||
        !m_indexDefList || !other->m_indexDefList)
        return false;
    return m_spaceDef->isClone(other->m_spaceDef.get()) &&
           m_tupleDef->isClone(other->m_tupleDef.get()) &&
           m_keyDef->isClone(other->m_keyDef.get()) &&
           m_distributionDef->isClone(other->m_distributionDef.get()) &&
           m_indexDefList->isClone(other->m_indexDefList.get());
}

Core::Ref<Core::Exception> FullSpaceDef::getCompatible(Core::Ref<FullSpaceDef>& adopted,
                                                       FullSpaceDef* newDef) const {
    if (!newDef || !m_spaceDef || !newDef->m_spaceDef || !m_tupleDef || !newDef->m_tupleDef ||
        !m_keyDef || !newDef->m_keyDef || !m_distributionDef || !m_indexDefList ||
        !newDef->m_indexDefList)
        return XQ_ERROR(Core::CoreErrors::INVALID_ARG, "space definition not initialized");

    XQ_RETURN_IF_ERROR(m_spaceDef->isCompatible(newDef->m_spaceDef.get()));
    XQ_RETURN_IF_ERROR(m_keyDef->isCompatible(newDef->m_keyDef.get()));
    // Moving entries to other members is not something an alteration does,
    // so the distribution fields are a settings mismatch, not a bad argument.
    Core::Ref<Core::Exception> distribution =
        m_distributionDef->isCompare(newDef->m_distributionDef.get());
    if (distribution)
        return XQ_ERROR(SpaceErrors::SPACE_DEF_MISMATCH, distribution->getLastMsg());
    XQ_RETURN_IF_ERROR(m_indexDefList->isCompatible(newDef->m_indexDefList.get()));

    // The current fields keep their positions so that stored tuples still
    // read; the new definition's added fields follow them.
    Core::Ref<Core::TupleDef> merged = Core::ref_cast<Core::TupleDef>(m_tupleDef->clone());
    if (!merged)
        return XQ_ERROR(Core::CoreErrors::FACTORY_CREATE_FAILURE, "cannot copy tuple definition");
    // The copy goes through the serialised form, which leaves out the
    // provider of encrypted fields.
    merged->setSecurityProvider(m_tupleDef->getSecurityProvider());
    XQ_RETURN_IF_ERROR(merged->build(m_keyDef.get(), m_distributionDef.get()));
    XQ_RETURN_IF_ERROR(merged->merge(newDef->m_tupleDef.get(), false));
    XQ_RETURN_IF_ERROR(merged->build(newDef->m_keyDef.get(), newDef->m_distributionDef.get()));
    XQ_RETURN_IF_ERROR(m_tupleDef->isCompatible(merged.get()));

    Core::Ref<FullSpaceDef> result(new FullSpaceDef());
    XQ_RETURN_IF_ERROR(result->initialize(newDef->m_spaceDef.get(), merged.get(),
                                          newDef->m_keyDef.get(), newDef->m_distributionDef.get(),
                                          newDef->m_indexDefList.get()));
    adopted = result;
    return Core::Ref<Core::Exception>();
}

namespace {

void writePart(Core::Encoder& encoder, const Core::Object* part) {
    if (part)
        part->serialize(encoder);
    else
        encoder.writeNone();
}

// Every part is required: an absent one (an end item or none) fails here
// rather than reading as an empty part.
template <class T>
int32_t readPart(Core::Decoder& decoder, Core::Ref<T>& part) {
    if (decoder.peekTag() != Core::TAG_OBJECT_HEADER) return -1;
    Core::Ref<T> read(new T());
    if (read->deserialize(decoder) != 0) return -1;
    part = read;
    return 0;
}

}  // namespace

void FullSpaceDef::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    writePart(encoder, m_spaceDef.get());
    writePart(encoder, m_tupleDef.get());
    writePart(encoder, m_keyDef.get());
    writePart(encoder, m_indexDefList.get());
    writePart(encoder, m_distributionDef.get());
    encoder.writeEnd();
}

int32_t FullSpaceDef::deserialize(Core::Decoder& decoder) {
    if (decoder.peekTag() != Core::TAG_OBJECT_HEADER) return -1;
    const char* name = nullptr;
    if (decoder.readObjectHeader(name) != 0 || !name || std::strcmp(name, TYPE.getName()) != 0)
        return -1;
    Core::Ref<SpaceDef> spaceDef;
    Core::Ref<Core::TupleDef> tupleDef;
    Core::Ref<Core::IndexDef> keyDef;
    Core::Ref<Core::IndexDefList> indexDefList;
    Core::Ref<Core::StringList> distributionDef;
    if (readPart(decoder, spaceDef) != 0 || readPart(decoder, tupleDef) != 0 ||
        readPart(decoder, keyDef) != 0 || readPart(decoder, indexDefList) != 0 ||
        readPart(decoder, distributionDef) != 0)
        return -1;
    if (decoder.decodeSequenceEnd() != 0) return -1;

    m_initError = initialize(spaceDef.get(), tupleDef.get(), keyDef.get(), distributionDef.get(),
                             indexDefList.get());
    return m_initError ? -1 : 0;
}

void FullSpaceDef::streamOut(std::ostream& out, Core::Format format, int indent) const {
    const std::string tabs(indent > 0 ? static_cast<size_t>(indent) : 0, '\t');
    auto part = [&](const char* tag, const Core::Object* object) {
        out << tabs << "\t<" << tag << ">\n";
        if (object) object->streamOut(out, format, indent + 2);
        out << "\n" << tabs << "\t</" << tag << ">\n";
    };
    out << tabs << "<FullSpaceDef>\n";
    part("space_def", m_spaceDef.get());
    part("tuple_def", m_tupleDef.get());
    part("key_def", m_keyDef.get());
    part("distribution_def", m_distributionDef.get());
    part("index_def_list", m_indexDefList.get());
    out << tabs << "</FullSpaceDef>";
}
