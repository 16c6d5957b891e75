#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace Core {

// Counted reference to an object derived from Core::Object. Made from a raw
// pointer it takes over the reference the caller holds (a new object's first
// one); copies add a reference, destruction drops one.
template <class T>
class Ref {
public:
    Ref() : m_ptr(nullptr) {}
    Ref(std::nullptr_t) : m_ptr(nullptr) {}
    Ref(T* ptr) : m_ptr(ptr) {}
    Ref(const Ref& other) : m_ptr(other.m_ptr) { acquire(m_ptr); }
    Ref(Ref&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }
    template <class U>
    Ref(const Ref<U>& other) : m_ptr(other.get()) { acquire(m_ptr); }
    ~Ref() { release(m_ptr); }

    // A new reference to an object the caller does not give up.
    static Ref share(T* ptr) {
        acquire(ptr);
        return Ref(ptr);
    }

    Ref& operator=(const Ref& other) {
        T* old = m_ptr;
        acquire(other.m_ptr);
        m_ptr = other.m_ptr;
        release(old);
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            T* old = m_ptr;
            m_ptr = other.m_ptr;
            other.m_ptr = nullptr;
            release(old);
        }
        return *this;
    }
    template <class U>
    Ref& operator=(const Ref<U>& other) {
        T* old = m_ptr;
        T* next = other.get();
        acquire(next);
        m_ptr = next;
        release(old);
        return *this;
    }
    // Takes over the caller's reference, like the raw-pointer constructor.
    Ref& operator=(T* ptr) {
        T* old = m_ptr;
        m_ptr = ptr;
        release(old);
        return *this;
    }
    Ref& operator=(std::nullptr_t) {
        reset();
        return *this;
    }

    void reset() {
        T* old = m_ptr;
        m_ptr = nullptr;
        release(old);
    }
    // Hands the held reference to the caller; the holder becomes null.
    T* detach() {
        T* p = m_ptr;
        m_ptr = nullptr;
        return p;
    }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }
    bool isNull() const { return m_ptr == nullptr; }

    template <class U>
    bool operator==(const Ref<U>& other) const { return m_ptr == other.get(); }
    template <class U>
    bool operator!=(const Ref<U>& other) const { return m_ptr != other.get(); }
    bool operator==(std::nullptr_t) const { return m_ptr == nullptr; }
    bool operator!=(std::nullptr_t) const { return m_ptr != nullptr; }

private:
    static void acquire(T* p) {
        if (p) p->addRef();
    }
    static void release(T* p) {
        if (p) p->destroy();
    }

    T* m_ptr;
};

// The same holder made to be a key of the ordered and hashed containers: it
// compares through the objects' own compare (see TComparator below).
template <class T>
class TRef : public Ref<T> {
public:
    using Ref<T>::Ref;
    TRef() = default;
    TRef(const Ref<T>& other) : Ref<T>(other) {}
    TRef(const TRef&) = default;
    TRef(TRef&&) noexcept = default;
    TRef& operator=(const TRef&) = default;
    TRef& operator=(TRef&&) noexcept = default;
};

// A reference over an object the caller keeps alive, for a look-up or a
// removal in a container keyed by references: it takes no count and gives
// none back, which saves two atomic operations. Never stored: a container
// keeps only the keys it is given to insert.
template <class R>
class Borrowed {
public:
    template <class T>
    explicit Borrowed(T* object) : m_ref(object) {}
    ~Borrowed() { (void)m_ref.detach(); }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    operator const R&() const { return m_ref; }
    const R& get() const { return m_ref; }

private:
    R m_ref;
};

// A reference is one pointer: vectors may move it as raw bytes.
template <class T>
struct TIsRelocatable;
template <class T>
struct TIsRelocatable<Ref<T>> : std::true_type {};
template <class T>
struct TIsRelocatable<TRef<T>> : std::true_type {};

template <class T, class U>
Ref<T> ref_cast(const Ref<U>& ref) {
    return Ref<T>::share(dynamic_cast<T*>(ref.get()));
}

}  // namespace Core
