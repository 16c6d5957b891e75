#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "core/lang/Value.h"

namespace Core {

class MapConstIterHolder;

// Position in any Core::Map behind a virtual interface, so that code holding
// only a Map can walk a hash map or a tree map alike. Holders live on the heap
// and are owned by one MapIter or MapConstIter handle.
class MapIterHolder {
public:
    virtual ~MapIterHolder() = default;
    virtual MapIterHolder* copy() const = 0;
    virtual MapConstIterHolder* copyConst() const = 0;
    // Addresses of the entry's key and value; null at the end position.
    virtual const Value* getKey() const = 0;
    virtual Value* getValue() const = 0;
    // Assign in place: a tree map is not reordered, a hash map not rehashed.
    virtual void setKey(const Value& key) = 0;
    virtual void setValue(const Value& value) = 0;
    // Same position (entry), whatever container the other holder walks.
    virtual bool equal(const MapIterHolder* other) const = 0;
    virtual bool equal(const MapConstIterHolder* other) const = 0;
    virtual void next() = 0;
    // A hash map has no backward step: its holder stays where it is.
    virtual void prev() = 0;
    // The node of the entry, null at the end; positions compare by it.
    virtual const void* position() const = 0;
};

class MapConstIterHolder {
public:
    virtual ~MapConstIterHolder() = default;
    virtual MapConstIterHolder* copy() const = 0;
    virtual const Value* getKey() const = 0;
    virtual const Value* getValue() const = 0;
    virtual bool equal(const MapIterHolder* other) const = 0;
    virtual bool equal(const MapConstIterHolder* other) const = 0;
    virtual void next() = 0;
    virtual void prev() = 0;
    virtual const void* position() const = 0;
};

// Handle that owns one holder. Copies copy the holder. Dereferencing the end
// position is outside the contract (the accessors return null there).
class MapIter {
public:
    MapIter() : m_holder(nullptr) {}
    // Takes over the holder.
    explicit MapIter(MapIterHolder* holder) : m_holder(holder) {}
    MapIter(const MapIter& other) : m_holder(other.m_holder ? other.m_holder->copy() : nullptr) {}
    MapIter(MapIter&& other) noexcept : m_holder(other.m_holder) { other.m_holder = nullptr; }
    MapIter& operator=(const MapIter& other);
    MapIter& operator=(MapIter&& other) noexcept;
    ~MapIter() { delete m_holder; }

    bool operator==(const MapIter& other) const;
    bool operator!=(const MapIter& other) const { return !(*this == other); }
    MapIter& operator++() {
        if (m_holder) m_holder->next();
        return *this;
    }
    MapIter& operator--() {
        if (m_holder) m_holder->prev();
        return *this;
    }

    const Value* key() const { return m_holder ? m_holder->getKey() : nullptr; }
    Value* value() const { return m_holder ? m_holder->getValue() : nullptr; }
    void setKey(const Value& key) const {
        if (m_holder) m_holder->setKey(key);
    }
    void setValue(const Value& value) const {
        if (m_holder) m_holder->setValue(value);
    }
    bool isEnd() const { return !m_holder || m_holder->position() == nullptr; }
    MapIterHolder* getHolder() const { return m_holder; }

private:
    MapIterHolder* m_holder;
};

class MapConstIter {
public:
    MapConstIter() : m_holder(nullptr) {}
    explicit MapConstIter(MapConstIterHolder* holder) : m_holder(holder) {}
    MapConstIter(const MapIter& other)
        : m_holder(other.getHolder() ? other.getHolder()->copyConst() : nullptr) {}
    MapConstIter(const MapConstIter& other)
        : m_holder(other.m_holder ? other.m_holder->copy() : nullptr) {}
    MapConstIter(MapConstIter&& other) noexcept : m_holder(other.m_holder) { other.m_holder = nullptr; }
    MapConstIter& operator=(const MapConstIter& other);
    MapConstIter& operator=(MapConstIter&& other) noexcept;
    ~MapConstIter() { delete m_holder; }

    bool operator==(const MapConstIter& other) const;
    bool operator!=(const MapConstIter& other) const { return !(*this == other); }
    MapConstIter& operator++() {
        if (m_holder) m_holder->next();
        return *this;
    }
    MapConstIter& operator--() {
        if (m_holder) m_holder->prev();
        return *this;
    }

    const Value* key() const { return m_holder ? m_holder->getKey() : nullptr; }
    const Value* value() const { return m_holder ? m_holder->getValue() : nullptr; }
    bool isEnd() const { return !m_holder || m_holder->position() == nullptr; }
    MapConstIterHolder* getHolder() const { return m_holder; }

private:
    MapConstIterHolder* m_holder;
};

// Backward step where the template iterator has one; none for hash tables.
template <class It, class = void>
struct TMapIterPrev {
    static void prev(It&) {}
};
template <class It>
struct TMapIterPrev<It, std::void_t<decltype(--std::declval<It&>())>> {
    static void prev(It& it) { --it; }
};

template <class CIt>
class TMapConstIterHolder : public MapConstIterHolder {
public:
    explicit TMapConstIterHolder(const CIt& it) : m_it(it) {}
    MapConstIterHolder* copy() const override { return new TMapConstIterHolder(m_it); }
    const Value* getKey() const override { return m_it.isEnd() ? nullptr : &m_it.key(); }
    const Value* getValue() const override { return m_it.isEnd() ? nullptr : &m_it.value(); }
    bool equal(const MapIterHolder* other) const override {
        return other && other->position() == position();
    }
    bool equal(const MapConstIterHolder* other) const override {
        return other && other->position() == position();
    }
    void next() override { ++m_it; }
    void prev() override { TMapIterPrev<CIt>::prev(m_it); }
    const void* position() const override { return m_it.node(); }

    const CIt& iter() const { return m_it; }

private:
    CIt m_it;
};

template <class It, class CIt>
class TMapIterHolder : public MapIterHolder {
public:
    explicit TMapIterHolder(const It& it) : m_it(it) {}
    MapIterHolder* copy() const override { return new TMapIterHolder(m_it); }
    MapConstIterHolder* copyConst() const override {
        return new TMapConstIterHolder<CIt>(CIt(m_it));
    }
    const Value* getKey() const override { return m_it.isEnd() ? nullptr : &m_it.key(); }
    Value* getValue() const override { return m_it.isEnd() ? nullptr : &m_it.value(); }
    void setKey(const Value& key) override {
        // Keys are const to the template; the caller accepts that the entry
        // keeps its place.
        if (!m_it.isEnd()) const_cast<Value&>(m_it.key()) = key;
    }
    void setValue(const Value& value) override {
        if (!m_it.isEnd()) m_it.value() = value;
    }
    bool equal(const MapIterHolder* other) const override {
        return other && other->position() == position();
    }
    bool equal(const MapConstIterHolder* other) const override {
        return other && other->position() == position();
    }
    void next() override { ++m_it; }
    void prev() override { TMapIterPrev<It>::prev(m_it); }
    const void* position() const override { return m_it.node(); }

    It& iter() { return m_it; }

private:
    It m_it;
};

}  // namespace Core
