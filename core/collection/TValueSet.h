#pragma once

#include "core/collection/CollectionFunc.h"
#include "core/collection/CollectionIter.h"
#include "core/collection/Set.h"

namespace Core {

// The one implementation of the value sets over their template container
// (HashSet over a THashSet, TreeSet over a TSet of values), written against
// the node operations both containers offer (findNode, first, nextNode,
// last, eraseNode) and iterators that know their container. Self is the
// concrete class: its TYPE names the set in its encoding and copy makes
// another Self.
template <class Self, class C>
class TValueSet : public Set {
public:
    typedef C Container;

    const Type& getCommonType() const override { return Self::TYPE; }
    void serialize(Encoder& encoder) const override {
        CollectionFunc<C>::serialize(Self::TYPE, m_set, encoder);
    }
    int32_t deserialize(Decoder& decoder) override {
        return CollectionFunc<C>::deserialize(Self::TYPE, m_set, decoder);
    }
    void streamOut(std::ostream& out, Format format, int indent) const override {
        CollectionFunc<C>::streamOut(Self::TYPE, m_set, out, format, indent);
    }
    uint64_t hash(uint64_t seed) const override { return CollectionFunc<C>::hash(m_set, seed); }

    Ref<Collection> copy() const override {
        Ref<Self> copy(new Self());
        CollectionFunc<C>::copy(m_set, copy->getContainer());
        return copy;
    }
    uint64_t size() const override { return m_set.size(); }
    // True when added; an equal element is overwritten (false).
    bool insert(const Value& value) override { return m_set.insert(value); }
    bool isExist(const Value& value) const override { return m_set.findNode(value) != nullptr; }
    Value* getValue(const Value& value) override { return valueOf(m_set.findNode(value)); }
    const Value* getValue(const Value& value) const override {
        return valueOf(m_set.findNode(value));
    }
    Value* getValueByPos(uint64_t index) override { return valueOf(nth(index)); }
    const Value* getValueByPos(uint64_t index) const override { return valueOf(nth(index)); }
    Value erase(const Value& value) override { return take(m_set.findNode(value)); }
    void clear() override { m_set.clear(); }

    CollectionIter begin() override { return CollectionIter(new IterHolder(m_set.begin())); }
    CollectionIter end() override { return CollectionIter(new IterHolder(m_set.end())); }
    CollectionIter find(const Value& value) override {
        return CollectionIter(new IterHolder(m_set.findIter(value)));
    }
    // Leaves it at the element that followed. An iterator of another set, or
    // at the end, is ignored.
    void erase(CollectionIter& it) override {
        IterHolder* holder = dynamic_cast<IterHolder*>(it.getHolder());
        if (!holder || holder->iter().isEnd() || holder->iter().table() != &m_set) return;
        Node* node = holder->iter().node();
        ++holder->iter();
        m_set.eraseNode(node);
    }
    CollectionConstIter begin() const override {
        return CollectionConstIter(new ConstIterHolder(ConstIter(m_set.begin())));
    }
    CollectionConstIter end() const override {
        return CollectionConstIter(new ConstIterHolder(ConstIter(m_set.end())));
    }
    CollectionConstIter find(const Value& value) const override {
        return CollectionConstIter(new ConstIterHolder(ConstIter(m_set.findIter(value))));
    }

    // The first and the last element in iteration order (a hash set finds
    // its last one by walking forward through all of them).
    Value* front() override { return valueOf(m_set.first()); }
    Value* back() override { return valueOf(m_set.last()); }
    const Value* front() const override { return valueOf(m_set.first()); }
    const Value* back() const override { return valueOf(m_set.last()); }
    Value popFront() override { return take(m_set.first()); }
    Value popBack() override { return take(m_set.last()); }

    Container& getContainer() { return m_set; }
    const Container& getContainer() const { return m_set; }

protected:
    typedef typename C::Node Node;
    typedef typename C::Iter Iter;
    typedef typename C::ConstIter ConstIter;
    typedef TCollectionIterHolder<Iter, ConstIter> IterHolder;
    typedef TCollectionConstIterHolder<ConstIter> ConstIterHolder;

    TValueSet() = default;
    ~TValueSet() override = default;

    // Elements are handed out as the stored keys; in-place changes are the
    // caller's choice (the element keeps its place).
    Value* valueOf(Node* node) const { return node ? &node->m_pair.m_key : &m_end; }
    Node* nth(uint64_t index) const {
        Node* node = m_set.first();
        for (uint64_t i = 0; i < index && node; ++i) node = m_set.nextNode(node);
        return node;
    }
    Value take(Node* node) {
        if (!node) return Value();
        Value removed = node->m_pair.m_key;
        m_set.eraseNode(node);
        return removed;
    }

    Container m_set;
};

}  // namespace Core
