#include "core/collection/IndexDefList.h"

#include <ostream>
#include <string>

#include "core/collection/TupleDef.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

namespace Core {

const Core::Type IndexDefList::TYPE("IndexDefList");
const TClass<IndexDefList> IndexDefList::CLASS(IndexDefList::TYPE);

namespace {

// The typed lists report their errors under one source name, whichever
// file holds the list.
const char* const LISTS_FILE = "CoreContainers";

Ref<Exception> invalidArg(const std::string& msg, int line) {
    return Ref<Exception>(
        new Exception(CoreErrors::INVALID_ARG, StringValue(msg), LISTS_FILE, line, "build"));
}

}  // namespace

IndexDefList::~IndexDefList() = default;

const Core::Type& IndexDefList::getCommonType() const { return TYPE; }

IndexDef* IndexDefList::getIndexDef(const StringValue& name) const {
    for (uint64_t i = 0; i < size(); ++i) {
        IndexDef* def = (*this)[i].get();
        if (def && StringList::isEqual(def->getName(), name)) return def;
    }
    return nullptr;
}

Ref<IndexDef> IndexDefList::takeIndexDef(const StringValue& name) {
    for (uint64_t i = 0; i < size(); ++i) {
        IndexDef* def = (*this)[i].get();
        if (def && StringList::isEqual(def->getName(), name)) {
            Ref<IndexDef> taken = (*this)[i];
            erase(begin() += i);
            return taken;
        }
    }
    return Ref<IndexDef>();
}

void IndexDefList::addIndexDef(IndexDef* def) {
    if (!def) return;
    // Held before the old entry goes, which may be def itself.
    TRef<IndexDef> held(Ref<IndexDef>::share(def));
    takeIndexDef(def->getName());
    push_back(held);
}

bool IndexDefList::isClone(IndexDefList* other) const {
    if (size() != other->size()) return false;
    for (uint64_t i = 0; i < size(); ++i) {
        IndexDef* a = (*this)[i].get();
        IndexDef* b = (*other)[i].get();
        if (a == b) continue;
        if (!a || !b || !a->isClone(b)) return false;
    }
    return true;
}

Ref<Exception> IndexDefList::isCompatible(IndexDefList* other) const {
    for (uint64_t i = 0; i < size(); ++i) {
        IndexDef* mine = (*this)[i].get();
        if (!mine) continue;
        IndexDef* theirs = other->getIndexDef(mine->getName());
        if (!theirs) continue;
        Ref<Exception> err = mine->isCompatible(theirs);
        if (err) {
            err->trace(LISTS_FILE, __LINE__, "isCompatible");
            return err;
        }
    }
    return Ref<Exception>();
}

Ref<Exception> IndexDefList::build(TupleDef* def) const {
    for (uint64_t i = 0; i < size(); ++i) {
        IndexDef* index = (*this)[i].get();
        if (!index) continue;
        const std::string name = index->getName().str();
        if (index->getName().isEmpty())
            return invalidArg("index name is not provided", __LINE__);
        StringList* fields = index->getFieldNames();
        if (fields->size() == 0)
            return invalidArg("no index field is provided for index name=" + name, __LINE__);
        for (uint64_t f = 0; f < fields->size(); ++f) {
            const StringValue& field = (*fields)[f];
            if (field.isEmpty())
                return invalidArg("for index '" + name + "', field name is empty", __LINE__);
            if (!def->getFieldDef(field))
                return invalidArg("for index '" + name + "', field name='" + field.str() +
                                      "' is not found in spacedef",
                                  __LINE__);
        }
    }
    return Ref<Exception>();
}

void IndexDefList::serialize(Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    for (uint64_t i = 0; i < size(); ++i) {
        // A null element cannot be read back as an index definition; it is
        // left out rather than written as something the reader refuses.
        if ((*this)[i]) (*this)[i]->serialize(encoder);
    }
    encoder.writeEnd();
}

int32_t IndexDefList::deserialize(Decoder& decoder) {
    const char* name = nullptr;
    if (decoder.peekTag() != TAG_OBJECT_HEADER || decoder.readObjectHeader(name) != 0 || !name ||
        TYPE != Core::Type(name))
        return -1;
    // Every element consumes at least its header or fails, so the loop ends
    // within the bytes given.
    while (decoder.peekTag() != TAG_END) {
        Ref<IndexDef> def(new IndexDef());
        if (def->deserialize(decoder) != 0) return -1;
        push_back(TRef<IndexDef>(def));
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void IndexDefList::streamOut(std::ostream& out, Format format, int indent) const {
    writeIndent(out, indent);
    out << "<IndexDefList>\n";
    for (uint64_t i = 0; i < size(); ++i) {
        if ((*this)[i]) (*this)[i]->streamOut(out, format, indent + 1);
        out << "\n";
    }
    writeIndent(out, indent);
    out << "</IndexDefList>";
}

}  // namespace Core
