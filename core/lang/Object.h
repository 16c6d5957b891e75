#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <vector>

#include "core/collection/TComparator.h"
#include "core/collection/THashTable.h"
#include "core/lang/Ref.h"

namespace Core {

class Encoder;
class Decoder;

// The argument of every text dump. Classes decide what each value means for
// them; many ignore it.
enum Format : int {
    FORMAT_COMPACT = 0,
    FORMAT_EXPANDED = 1,
    FORMAT_TUPLE_NAMES = 2,
    FORMAT_TUPLE_TYPES = 3,
    FORMAT_JSON = 4,
};

// A registered type: one NUL-terminated name. Constant-initialised so that
// every unit's static registration can use any TYPE.
class Type {
public:
    constexpr explicit Type(const char* name) : m_name(name) {}
    const char* getName() const { return m_name; }
    bool operator==(const Type& other) const { return std::strcmp(m_name, other.m_name) == 0; }
    bool operator!=(const Type& other) const { return !(*this == other); }
    uint64_t hash() const;

private:
    const char* m_name;
};

class Object;

class Class {
public:
    virtual ~Class() = default;
    virtual Ref<Object> create() const = 0;
};

// Process-wide type registry. Lookups and registrations are guarded so that a
// plug-in loaded at run time may register while other threads decode.
class Factory {
public:
    static void registerClass(const Type& type, const Class* cls);
    static const Class* lookup(const char* name);
    // A fresh instance of the class registered under name, or null.
    static Ref<Object> create(const char* name);
    static size_t size();
    // The registered type names, sorted; each lives for the process. For
    // tools that visit every class (the wire fuzzer).
    static std::vector<const char*> getNames();
    // The registry map of every library of the process, type to class. A
    // copy taken under the registry's lock: a plug-in may register while the
    // caller walks it.
    static THashMap<Type, const Class*> getFactory();
};

template <class X>
class TClass : public Class {
public:
    explicit TClass(const Type& type) { Factory::registerClass(type, this); }
    Ref<Object> create() const override;
};

// Root of every shared or serialised class: an intrusive, atomic reference
// count and the fixed set of virtual operations.
class Object {
public:
    Object() : m_refCount(1) {
        if (m_isProfiling.load(std::memory_order_relaxed)) addToProfiler();
    }
    virtual const Type& getCommonType() const;
    virtual Ref<Object> clone() const;
    virtual int64_t compare(const Object* other) const;
    virtual void serialize(Encoder& encoder) const;
    virtual int32_t deserialize(Decoder& decoder);
    virtual void streamOut(std::ostream& out, Format format, int indent) const;
    virtual uint64_t hash(uint64_t seed) const;
    virtual ~Object();

    const char* getTypeName() const;

    // Drops one reference and deletes the object when it was the last;
    // returns the new count.
    int64_t destroy() const;
    void addRef() const { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    int64_t getRefCount() const { return m_refCount.load(std::memory_order_relaxed); }

    // Object profiling: while the switch is on, every object is recorded at
    // construction and forgotten at its final release. Read without a lock,
    // so the cost when off is one byte test.
    static std::atomic<bool> m_isProfiling;
    void addToProfiler() const;
    void removeFromProfiler() const;

    static const Type TYPE;

protected:
    // Objects are never copied with their count; a copy starts at 1.
    Object(const Object&) : m_refCount(1) {
        if (m_isProfiling.load(std::memory_order_relaxed)) addToProfiler();
    }
    Object& operator=(const Object&) { return *this; }

private:
    mutable std::atomic<int64_t> m_refCount;
};

template <class X>
Ref<Object> TClass<X>::create() const {
    return Ref<Object>(new X());
}

class Typeable {
public:
    static const Type TYPE;
};

// Writes indent tab characters.
void writeIndent(std::ostream& out, int indent);

std::ostream& operator<<(std::ostream& out, const Object& object);

template <>
struct TComparator<Type> {
    static int64_t compare(const Type& a, const Type& b) {
        return std::strcmp(a.getName(), b.getName());
    }
    static uint64_t hash(const Type& t) { return t.hash(); }
};

// Equal names hash alike: registry lookups compare the stored hash first.
template <>
struct TEqualKeysHashAlike<TComparator<Type>> : std::true_type {};

// Keys compared through the objects' own order; a null key sorts first.
template <class T>
struct TComparator<TRef<T>> {
    static int64_t compare(const TRef<T>& a, const TRef<T>& b) {
        if (a.get() == b.get()) return 0;
        if (!a) return -1;
        if (!b) return 1;
        return a->compare(b.get());
    }
    static uint64_t hash(const TRef<T>& k) { return k ? k->hash(0) : 0; }
};

// Plain references as keys are compared by identity.
template <class T>
struct TComparator<Ref<T>> {
    static int64_t compare(const Ref<T>& a, const Ref<T>& b) {
        auto pa = reinterpret_cast<uintptr_t>(a.get());
        auto pb = reinterpret_cast<uintptr_t>(b.get());
        return pa < pb ? -1 : (pa > pb ? 1 : 0);
    }
    static uint64_t hash(const Ref<T>& k) { return k ? k->hash(0) : 0; }
};

}  // namespace Core
