#include "core/collection/HashSet.h"

#include "core/collection/CollectionFunc.h"

namespace Core {

const Type HashSet::TYPE("HashSet");
const TClass<HashSet> HashSet::CLASS(HashSet::TYPE);

namespace {
typedef HashSet::Container::Iter Iter;
typedef HashSet::Container::ConstIter ConstIter;
typedef TCollectionIterHolder<Iter, ConstIter> IterHolder;
typedef TCollectionConstIterHolder<ConstIter> ConstIterHolder;

template <class I>
I nth(const HashSet::Container& set, uint64_t index) {
    I it;
    set.begin(it);
    for (uint64_t i = 0; i < index && !it.isEnd(); ++i) ++it;
    return it;
}

// The last element in iteration order: a hash table only walks forward.
template <class I>
I last(const HashSet::Container& set) {
    I it;
    set.begin(it);
    if (it.isEnd()) return it;
    for (I next = it; !(++next).isEnd();) it = next;
    return it;
}
}  // namespace

HashSet::~HashSet() = default;

void HashSet::serialize(Encoder& encoder) const {
    CollectionFunc<Container>::serialize(TYPE, m_set, encoder);
}

int32_t HashSet::deserialize(Decoder& decoder) {
    return CollectionFunc<Container>::deserialize(TYPE, m_set, decoder);
}

void HashSet::streamOut(std::ostream& out, Format format, int indent) const {
    CollectionFunc<Container>::streamOut(TYPE, m_set, out, format, indent);
}

uint64_t HashSet::hash(uint64_t seed) const { return CollectionFunc<Container>::hash(m_set, seed); }

Ref<Collection> HashSet::copy() const {
    Ref<HashSet> copy(new HashSet());
    CollectionFunc<Container>::copy(m_set, copy->m_set);
    return copy;
}

bool HashSet::insert(const Value& value) { return m_set.insert(value); }

bool HashSet::isExist(const Value& value) const { return m_set.contains(value); }

Value* HashSet::getValue(const Value& value) {
    Iter it;
    m_set.find(it, value);
    return it.isEnd() ? &m_end : const_cast<Value*>(&*it);
}

const Value* HashSet::getValue(const Value& value) const {
    ConstIter it;
    m_set.find(it, value);
    return it.isEnd() ? &m_end : &*it;
}

Value* HashSet::getValueByPos(uint64_t index) {
    Iter it = nth<Iter>(m_set, index);
    return it.isEnd() ? &m_end : const_cast<Value*>(&*it);
}

const Value* HashSet::getValueByPos(uint64_t index) const {
    ConstIter it = nth<ConstIter>(m_set, index);
    return it.isEnd() ? &m_end : &*it;
}

Value HashSet::erase(const Value& value) {
    Iter it;
    m_set.find(it, value);
    if (it.isEnd()) return Value();
    Value removed = *it;
    m_set.erase(it);
    return removed;
}

void HashSet::clear() { m_set.clear(); }

CollectionIter HashSet::begin() { return CollectionIter(new IterHolder(m_set.begin())); }

CollectionIter HashSet::end() { return CollectionIter(new IterHolder(m_set.end())); }

CollectionIter HashSet::find(const Value& value) {
    Iter it;
    m_set.find(it, value);
    return CollectionIter(new IterHolder(it));
}

void HashSet::erase(CollectionIter& it) {
    IterHolder* holder = dynamic_cast<IterHolder*>(it.getHolder());
    if (!holder || holder->iter().isEnd() || holder->iter().table() != &m_set) return;
    m_set.erase(holder->iter());
}

CollectionConstIter HashSet::begin() const {
    ConstIter it;
    m_set.begin(it);
    return CollectionConstIter(new ConstIterHolder(it));
}

CollectionConstIter HashSet::end() const { return CollectionConstIter(new ConstIterHolder(ConstIter())); }

CollectionConstIter HashSet::find(const Value& value) const {
    ConstIter it;
    m_set.find(it, value);
    return CollectionConstIter(new ConstIterHolder(it));
}

Value* HashSet::front() {
    Iter it = m_set.begin();
    return it.isEnd() ? &m_end : const_cast<Value*>(&*it);
}

const Value* HashSet::front() const {
    ConstIter it;
    m_set.begin(it);
    return it.isEnd() ? &m_end : &*it;
}

Value* HashSet::back() {
    Iter it = last<Iter>(m_set);
    return it.isEnd() ? &m_end : const_cast<Value*>(&*it);
}

const Value* HashSet::back() const {
    ConstIter it = last<ConstIter>(m_set);
    return it.isEnd() ? &m_end : &*it;
}

Value HashSet::popFront() {
    Iter it = m_set.begin();
    if (it.isEnd()) return Value();
    Value removed = *it;
    m_set.erase(it);
    return removed;
}

Value HashSet::popBack() {
    Iter it = last<Iter>(m_set);
    if (it.isEnd()) return Value();
    Value removed = *it;
    m_set.erase(it);
    return removed;
}

}  // namespace Core
