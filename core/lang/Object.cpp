#include "core/lang/Object.h"

#include <algorithm>
#include <mutex>
#include <ostream>
#include <shared_mutex>
#include <typeinfo>

#include "core/algorithms/Lookup3.h"
#include "core/collection/THashTable.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

namespace Core {

const Type Object::TYPE("Object");
const Type Typeable::TYPE("Typeable");

// The object profiler's switch; the two hooks are defined with the profiler.
std::atomic<bool> Object::m_isProfiling(false);

uint64_t Type::hash() const {
    return hashBytes(m_name, std::strlen(m_name), 0);
}

namespace {

struct Registry {
    std::shared_mutex lock;
    // Keyed by the static TYPE of each class, which lives for the process.
    THashMap<Type, const Class*> classes;
};

// Function-local so that every library's static registrations find it built,
// whatever the order in which the libraries initialise.
Registry& registry() {
    static Registry* instance = new Registry();
    return *instance;
}

}  // namespace

void Factory::registerClass(const Type& type, const Class* cls) {
    Registry& r = registry();
    std::unique_lock<std::shared_mutex> guard(r.lock);
    r.classes.insert(type, cls);  // a later registration replaces the earlier
}

const Class* Factory::lookup(const char* name) {
    if (!name) return nullptr;
    Registry& r = registry();
    std::shared_lock<std::shared_mutex> guard(r.lock);
    const Class* const* found = r.classes.find(Type(name));
    return found ? *found : nullptr;
}

Ref<Object> Factory::create(const char* name) {
    const Class* cls = lookup(name);
    return cls ? cls->create() : Ref<Object>();
}

size_t Factory::size() {
    Registry& r = registry();
    std::shared_lock<std::shared_mutex> guard(r.lock);
    return r.classes.size();
}

std::vector<const char*> Factory::getNames() {
    std::vector<const char*> names;
    {
        Registry& r = registry();
        std::shared_lock<std::shared_mutex> guard(r.lock);
        names.reserve(r.classes.size());
        for (auto it = static_cast<const THashMap<Type, const Class*>&>(r.classes).begin(); !it.isEnd(); ++it)
            names.push_back(it.key().getName());
    }
    std::sort(names.begin(), names.end(),
              [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    return names;
}

THashMap<Type, const Class*> Factory::getFactory() {
    Registry& r = registry();
    std::shared_lock<std::shared_mutex> guard(r.lock);
    return r.classes;
}

// Objects held by value never pass through destroy(); forget them here so
// the profiler's set never keeps a dead address.
Object::~Object() {
    if (m_isProfiling.load(std::memory_order_relaxed)) removeFromProfiler();
}

const Type& Object::getCommonType() const { return TYPE; }

Ref<Object> Object::clone() const {
    Encoder encoder;
    if (encoder.initialize(128) != 0) return Ref<Object>();
    serialize(encoder);
    if (encoder.hasFailed()) return Ref<Object>();
    Ref<Object> copy = Factory::create(getCommonType().getName());
    if (!copy) return copy;
    Decoder decoder(encoder.getBuffer(), encoder.getLength());
    if (copy->deserialize(decoder) != 0) return Ref<Object>();
    return copy;
}

int64_t Object::compare(const Object* other) const {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(getTypeName());
    const unsigned char* b =
        reinterpret_cast<const unsigned char*>(other ? other->getTypeName() : "");
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<int64_t>(*a) - static_cast<int64_t>(*b);
}

void Object::serialize(Encoder&) const {}

int32_t Object::deserialize(Decoder&) { return -1; }

void Object::streamOut(std::ostream& out, Format, int indent) const {
    writeIndent(out, indent);
    out << "<Object>\n";
    writeIndent(out, indent);
    out << "\t<type> " << getTypeName() << " </type>\n";
    writeIndent(out, indent);
    out << "\t<ref_count> " << static_cast<uint64_t>(getRefCount()) << " </ref_count>\n";
    writeIndent(out, indent);
    out << "</Object>";
}

uint64_t Object::hash(uint64_t seed) const { return seed; }

const char* Object::getTypeName() const { return typeid(*this).name(); }

int64_t Object::destroy() const {
    int64_t count = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) {
        // Still whole here, so a profiler dump never sees a deleted object.
        if (m_isProfiling.load(std::memory_order_relaxed)) removeFromProfiler();
        delete this;
    }
    return count;
}

void writeIndent(std::ostream& out, int indent) {
    for (int i = 0; i < indent; ++i) out << '\t';
}

std::ostream& operator<<(std::ostream& out, const Object& object) {
    object.streamOut(out, FORMAT_COMPACT, 0);
    return out;
}

}  // namespace Core
