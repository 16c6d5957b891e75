#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "core/lang/Value.h"

namespace Core {

class CollectionConstIterHolder;

// Position in any Core::Collection behind a virtual interface, so that code
// holding only a Collection can walk a vector or a set alike. Holders live on
// the heap and are owned by one CollectionIter or CollectionConstIter handle.
class CollectionIterHolder {
public:
    virtual ~CollectionIterHolder() = default;
    virtual CollectionIterHolder* copy() const = 0;
    virtual CollectionConstIterHolder* copyConst() const = 0;
    // The element's address; null at the end position.
    virtual Value* getValue() const = 0;
    // Assigns in place: a tree set is not reordered, a hash set not rehashed.
    virtual void setValue(const Value& value) = 0;
    // Same position (node or vector index), whatever the containers.
    virtual bool equal(const CollectionIterHolder* other) const = 0;
    virtual bool equal(const CollectionConstIterHolder* other) const = 0;
    virtual void next() = 0;
    // A hash set has no backward step: its holder stays where it is.
    virtual void prev() = 0;
    // The node, or the vector index, that positions compare by; the end
    // position of every container is the same (END).
    virtual uintptr_t position() const = 0;

    static constexpr uintptr_t END = ~uintptr_t(0);
};

class CollectionConstIterHolder {
public:
    virtual ~CollectionConstIterHolder() = default;
    virtual CollectionConstIterHolder* copy() const = 0;
    virtual const Value* getValue() const = 0;
    virtual bool equal(const CollectionIterHolder* other) const = 0;
    virtual bool equal(const CollectionConstIterHolder* other) const = 0;
    virtual void next() = 0;
    virtual void prev() = 0;
    virtual uintptr_t position() const = 0;
};

// Handle that owns one holder; copies copy the holder.
class CollectionIter {
public:
    CollectionIter() : m_holder(nullptr) {}
    // Takes over the holder.
    explicit CollectionIter(CollectionIterHolder* holder) : m_holder(holder) {}
    CollectionIter(const CollectionIter& other)
        : m_holder(other.m_holder ? other.m_holder->copy() : nullptr) {}
    CollectionIter(CollectionIter&& other) noexcept : m_holder(other.m_holder) {
        other.m_holder = nullptr;
    }
    CollectionIter& operator=(const CollectionIter& other);
    CollectionIter& operator=(CollectionIter&& other) noexcept;
    ~CollectionIter() { delete m_holder; }

    bool operator==(const CollectionIter& other) const;
    bool operator!=(const CollectionIter& other) const { return !(*this == other); }
    CollectionIter& operator++() {
        if (m_holder) m_holder->next();
        return *this;
    }
    CollectionIter& operator--() {
        if (m_holder) m_holder->prev();
        return *this;
    }
    // Dereferencing the end position is outside the contract.
    Value& operator*() const { return *m_holder->getValue(); }
    Value* operator->() const { return m_holder->getValue(); }
    void setValue(const Value& value) const {
        if (m_holder) m_holder->setValue(value);
    }
    bool isEnd() const {
        return !m_holder || m_holder->position() == CollectionIterHolder::END;
    }
    CollectionIterHolder* getHolder() const { return m_holder; }

private:
    CollectionIterHolder* m_holder;
};

class CollectionConstIter {
public:
    CollectionConstIter() : m_holder(nullptr) {}
    explicit CollectionConstIter(CollectionConstIterHolder* holder) : m_holder(holder) {}
    CollectionConstIter(const CollectionIter& other)
        : m_holder(other.getHolder() ? other.getHolder()->copyConst() : nullptr) {}
    CollectionConstIter(const CollectionConstIter& other)
        : m_holder(other.m_holder ? other.m_holder->copy() : nullptr) {}
    CollectionConstIter(CollectionConstIter&& other) noexcept : m_holder(other.m_holder) {
        other.m_holder = nullptr;
    }
    CollectionConstIter& operator=(const CollectionConstIter& other);
    CollectionConstIter& operator=(CollectionConstIter&& other) noexcept;
    ~CollectionConstIter() { delete m_holder; }

    bool operator==(const CollectionConstIter& other) const;
    bool operator!=(const CollectionConstIter& other) const { return !(*this == other); }
    CollectionConstIter& operator++() {
        if (m_holder) m_holder->next();
        return *this;
    }
    CollectionConstIter& operator--() {
        if (m_holder) m_holder->prev();
        return *this;
    }
    const Value& operator*() const { return *m_holder->getValue(); }
    const Value* operator->() const { return m_holder->getValue(); }
    bool isEnd() const {
        return !m_holder || m_holder->position() == CollectionIterHolder::END;
    }
    CollectionConstIterHolder* getHolder() const { return m_holder; }

private:
    CollectionConstIterHolder* m_holder;
};

// Backward step where the template iterator has one; none for hash tables.
template <class It, class = void>
struct TCollectionIterPrev {
    static void prev(It&) {}
};
template <class It>
struct TCollectionIterPrev<It, std::void_t<decltype(--std::declval<It&>())>> {
    static void prev(It& it) { --it; }
};

// Position of a template iterator: the node for trees and hash tables, the
// index for vectors (which have no node).
template <class It, class = void>
struct TCollectionIterPosition {
    static uintptr_t get(const It& it) {
        return it.isEnd() ? CollectionIterHolder::END : static_cast<uintptr_t>(it.index());
    }
};
template <class It>
struct TCollectionIterPosition<It, std::void_t<decltype(std::declval<const It&>().node())>> {
    static uintptr_t get(const It& it) {
        return it.isEnd() ? CollectionIterHolder::END : reinterpret_cast<uintptr_t>(it.node());
    }
};

template <class CIt>
class TCollectionConstIterHolder : public CollectionConstIterHolder {
public:
    explicit TCollectionConstIterHolder(const CIt& it) : m_it(it) {}
    CollectionConstIterHolder* copy() const override {
        return new TCollectionConstIterHolder(m_it);
    }
    const Value* getValue() const override { return m_it.isEnd() ? nullptr : &*m_it; }
    bool equal(const CollectionIterHolder* other) const override {
        return other && other->position() == position();
    }
    bool equal(const CollectionConstIterHolder* other) const override {
        return other && other->position() == position();
    }
    void next() override { ++m_it; }
    void prev() override { TCollectionIterPrev<CIt>::prev(m_it); }
    uintptr_t position() const override { return TCollectionIterPosition<CIt>::get(m_it); }

    const CIt& iter() const { return m_it; }

private:
    CIt m_it;
};

template <class It, class CIt>
class TCollectionIterHolder : public CollectionIterHolder {
public:
    explicit TCollectionIterHolder(const It& it) : m_it(it) {}
    CollectionIterHolder* copy() const override { return new TCollectionIterHolder(m_it); }
    CollectionConstIterHolder* copyConst() const override {
        return new TCollectionConstIterHolder<CIt>(CIt(m_it));
    }
    // Set iterators hand out const elements; in-place changes are the
    // caller's choice (the element keeps its place).
    Value* getValue() const override {
        return m_it.isEnd() ? nullptr : const_cast<Value*>(&*m_it);
    }
    void setValue(const Value& value) override {
        if (!m_it.isEnd()) *const_cast<Value*>(&*m_it) = value;
    }
    bool equal(const CollectionIterHolder* other) const override {
        return other && other->position() == position();
    }
    bool equal(const CollectionConstIterHolder* other) const override {
        return other && other->position() == position();
    }
    void next() override { ++m_it; }
    void prev() override { TCollectionIterPrev<It>::prev(m_it); }
    uintptr_t position() const override { return TCollectionIterPosition<It>::get(m_it); }

    It& iter() { return m_it; }

private:
    It m_it;
};

}  // namespace Core
