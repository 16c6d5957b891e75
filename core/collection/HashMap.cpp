#include "core/collection/HashMap.h"

#include "core/collection/MapFunc.h"

namespace Core {

const Type HashMap::TYPE("HashMap");
const TClass<HashMap> HashMap::CLASS(HashMap::TYPE);

namespace {
typedef HashMap::Container::Iter Iter;
typedef HashMap::Container::ConstIter ConstIter;
typedef TMapIterHolder<Iter, ConstIter> IterHolder;
typedef TMapConstIterHolder<ConstIter> ConstIterHolder;
}  // namespace

HashMap::~HashMap() = default;

void HashMap::serialize(Encoder& encoder) const {
    MapFunc<Container>::serialize(TYPE, m_map, encoder);
}

int32_t HashMap::deserialize(Decoder& decoder) {
    return MapFunc<Container>::deserialize(TYPE, m_map, decoder);
}

void HashMap::streamOut(std::ostream& out, Format format, int indent) const {
    MapFunc<Container>::streamOut(TYPE, m_map, out, format, indent);
}

uint64_t HashMap::hash(uint64_t seed) const { return MapFunc<Container>::hash(m_map, seed); }

Ref<Map> HashMap::copy() const {
    Ref<HashMap> copy(new HashMap());
    MapFunc<Container>::copy(m_map, copy->m_map);
    return copy;
}

bool HashMap::insert(const Value& key, const Value& value) { return m_map.insert(key, value); }

bool HashMap::isExist(const Value& key) const { return m_map.find(key) != nullptr; }

Value* HashMap::getValue(const Value& key) {
    Value* v = m_map.find(key);
    return v ? v : &m_end;
}

const Value* HashMap::getValue(const Value& key) const {
    const Value* v = m_map.find(key);
    return v ? v : &m_end;
}

Value* HashMap::getValueByPos(uint64_t index) {
    Iter it = m_map.begin();
    for (uint64_t i = 0; i < index && !it.isEnd(); ++i) ++it;
    return it.isEnd() ? &m_end : &it.value();
}

const Value* HashMap::getValueByPos(uint64_t index) const {
    ConstIter it = m_map.begin();
    for (uint64_t i = 0; i < index && !it.isEnd(); ++i) ++it;
    return it.isEnd() ? &m_end : &it.value();
}

Value HashMap::erase(const Value& key) {
    Iter it;
    m_map.find(it, key);
    if (it.isEnd()) return Value();
    Value value = it.value();
    m_map.erase(it);
    return value;
}

void HashMap::clear() { m_map.clear(); }

MapIter HashMap::begin() { return MapIter(new IterHolder(m_map.begin())); }

MapIter HashMap::end() { return MapIter(new IterHolder(m_map.end())); }

MapIter HashMap::find(const Value& key) {
    Iter it;
    m_map.find(it, key);
    return MapIter(new IterHolder(it));
}

void HashMap::erase(MapIter& it) {
    IterHolder* holder = dynamic_cast<IterHolder*>(it.getHolder());
    if (!holder || holder->iter().isEnd() || holder->iter().table() != &m_map) return;
    m_map.erase(holder->iter());
}

MapConstIter HashMap::begin() const { return MapConstIter(new ConstIterHolder(m_map.begin())); }

MapConstIter HashMap::end() const { return MapConstIter(new ConstIterHolder(m_map.end())); }

MapConstIter HashMap::find(const Value& key) const {
    ConstIter it;
    m_map.find(it, key);
    return MapConstIter(new ConstIterHolder(it));
}

}  // namespace Core
