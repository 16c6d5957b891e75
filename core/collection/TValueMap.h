#pragma once

#include "core/collection/Map.h"
#include "core/collection/MapFunc.h"
#include "core/collection/MapIter.h"

namespace Core {

// The one implementation of the value maps over their template container
// (HashMap over a THashMap, TreeMap over a TMap, from values to values).
// Both containers offer the same node operations (findNode, first, nextNode,
// eraseNode) and iterators that know their container, so every operation is
// written once. Self is the concrete class: its TYPE names the map in its
// encoding and copy makes another Self.
template <class Self, class C>
class TValueMap : public Map {
public:
    typedef C Container;

    const Type& getCommonType() const override { return Self::TYPE; }
    void serialize(Encoder& encoder) const override {
        MapFunc<C>::serialize(Self::TYPE, m_map, encoder);
    }
    int32_t deserialize(Decoder& decoder) override {
        return MapFunc<C>::deserialize(Self::TYPE, m_map, decoder);
    }
    void streamOut(std::ostream& out, Format format, int indent) const override {
        MapFunc<C>::streamOut(Self::TYPE, m_map, out, format, indent);
    }
    uint64_t hash(uint64_t seed) const override { return MapFunc<C>::hash(m_map, seed); }

    Ref<Map> copy() const override {
        Ref<Self> copy(new Self());
        MapFunc<C>::copy(m_map, copy->getContainer());
        return copy;
    }
    uint64_t size() const override { return m_map.size(); }
    bool insert(const Value& key, const Value& value) override { return m_map.insert(key, value); }
    bool isExist(const Value& key) const override { return m_map.findNode(key) != nullptr; }
    Value* getValue(const Value& key) override { return valueOf(m_map.findNode(key)); }
    const Value* getValue(const Value& key) const override { return valueOf(m_map.findNode(key)); }
    Value* getValueByPos(uint64_t index) override { return valueOf(nth(index)); }
    const Value* getValueByPos(uint64_t index) const override { return valueOf(nth(index)); }
    Value erase(const Value& key) override {
        Node* node = m_map.findNode(key);
        if (!node) return Value();
        Value value = node->m_pair.m_value;
        m_map.eraseNode(node);
        return value;
    }
    void clear() override { m_map.clear(); }

    MapIter begin() override { return MapIter(new IterHolder(m_map.begin())); }
    MapIter end() override { return MapIter(new IterHolder(m_map.end())); }
    MapIter find(const Value& key) override { return MapIter(new IterHolder(m_map.findIter(key))); }
    // Leaves it at the entry that followed. An iterator of another map, or
    // at the end, is ignored.
    void erase(MapIter& it) override {
        IterHolder* holder = dynamic_cast<IterHolder*>(it.getHolder());
        if (!holder || holder->iter().isEnd() || holder->iter().table() != &m_map) return;
        Node* node = holder->iter().node();
        ++holder->iter();
        m_map.eraseNode(node);
    }
    MapConstIter begin() const override { return MapConstIter(new ConstIterHolder(m_map.begin())); }
    MapConstIter end() const override { return MapConstIter(new ConstIterHolder(m_map.end())); }
    MapConstIter find(const Value& key) const override {
        return MapConstIter(new ConstIterHolder(m_map.findIter(key)));
    }

    Container& getContainer() { return m_map; }
    const Container& getContainer() const { return m_map; }

protected:
    typedef typename C::Node Node;
    typedef typename C::Iter Iter;
    typedef typename C::ConstIter ConstIter;
    typedef TMapIterHolder<Iter, ConstIter> IterHolder;
    typedef TMapConstIterHolder<ConstIter> ConstIterHolder;

    TValueMap() = default;
    ~TValueMap() override = default;

    Value* valueOf(Node* node) const { return node ? &node->m_pair.m_value : &m_end; }
    // The index-th node in iteration order, or null.
    Node* nth(uint64_t index) const {
        Node* node = m_map.first();
        for (uint64_t i = 0; i < index && node; ++i) node = m_map.nextNode(node);
        return node;
    }

    Container m_map;
};

}  // namespace Core
