#include "core/collection/TreeMap.h"

#include "core/collection/MapFunc.h"

namespace Core {

const Type TreeMap::TYPE("TreeMap");
const TClass<TreeMap> TreeMap::CLASS(TreeMap::TYPE);

namespace {
typedef TreeMap::Container::Iter Iter;
typedef TreeMap::Container::ConstIter ConstIter;
typedef TMapIterHolder<Iter, ConstIter> IterHolder;
typedef TMapConstIterHolder<ConstIter> ConstIterHolder;
}  // namespace

TreeMap::~TreeMap() = default;

void TreeMap::serialize(Encoder& encoder) const {
    MapFunc<Container>::serialize(TYPE, m_map, encoder);
}

int32_t TreeMap::deserialize(Decoder& decoder) {
    return MapFunc<Container>::deserialize(TYPE, m_map, decoder);
}

void TreeMap::streamOut(std::ostream& out, Format format, int indent) const {
    MapFunc<Container>::streamOut(TYPE, m_map, out, format, indent);
}

uint64_t TreeMap::hash(uint64_t seed) const { return MapFunc<Container>::hash(m_map, seed); }

Ref<Map> TreeMap::copy() const {
    Ref<TreeMap> copy(new TreeMap());
    MapFunc<Container>::copy(m_map, copy->m_map);
    return copy;
}

bool TreeMap::insert(const Value& key, const Value& value) { return m_map.insert(key, value); }

bool TreeMap::isExist(const Value& key) const { return m_map.find(key) != nullptr; }

Value* TreeMap::getValue(const Value& key) {
    Value* v = m_map.find(key);
    return v ? v : &m_end;
}

const Value* TreeMap::getValue(const Value& key) const {
    const Value* v = m_map.find(key);
    return v ? v : &m_end;
}

Value* TreeMap::getValueByPos(uint64_t index) {
    Iter it = m_map.begin();
    for (uint64_t i = 0; i < index && !it.isEnd(); ++i) ++it;
    return it.isEnd() ? &m_end : &it.value();
}

const Value* TreeMap::getValueByPos(uint64_t index) const {
    ConstIter it = m_map.begin();
    for (uint64_t i = 0; i < index && !it.isEnd(); ++i) ++it;
    return it.isEnd() ? &m_end : &it.value();
}

Value TreeMap::erase(const Value& key) {
    Container::Node* node = m_map.findNode(key);
    if (!node) return Value();
    Value value = node->m_pair.m_value;
    m_map.eraseNode(node);
    return value;
}

void TreeMap::clear() { m_map.clear(); }

MapIter TreeMap::begin() { return MapIter(new IterHolder(m_map.begin())); }

MapIter TreeMap::end() { return MapIter(new IterHolder(m_map.end())); }

MapIter TreeMap::find(const Value& key) { return MapIter(new IterHolder(m_map.findIter(key))); }

void TreeMap::erase(MapIter& it) {
    IterHolder* holder = dynamic_cast<IterHolder*>(it.getHolder());
    if (!holder || holder->iter().isEnd()) return;
    Container::Node* node = holder->iter().node();
    // Only a node of this tree may be unlinked from it.
    const Container::Node* top = node;
    while (top->m_parent) top = top->m_parent;
    if (top != m_map.root()) return;
    ++holder->iter();
    m_map.eraseNode(node);
}

MapConstIter TreeMap::begin() const { return MapConstIter(new ConstIterHolder(m_map.begin())); }

MapConstIter TreeMap::end() const { return MapConstIter(new ConstIterHolder(m_map.end())); }

MapConstIter TreeMap::find(const Value& key) const {
    return MapConstIter(new ConstIterHolder(ConstIter(&m_map, m_map.findNode(key))));
}

}  // namespace Core
