#include "core/collection/Vector.h"

#include "core/collection/CollectionFunc.h"

namespace Core {

const Type Vector::TYPE("Vector");
const TClass<Vector> Vector::CLASS(Vector::TYPE);

namespace {
typedef Vector::Container::Iter Iter;
typedef Vector::Container::ConstIter ConstIter;
typedef TCollectionIterHolder<Iter, ConstIter> IterHolder;
typedef TCollectionConstIterHolder<ConstIter> ConstIterHolder;
}  // namespace

Vector::~Vector() = default;

void Vector::serialize(Encoder& encoder) const {
    CollectionFunc<Container>::serialize(TYPE, m_vector, encoder);
}

int32_t Vector::deserialize(Decoder& decoder) {
    return CollectionFunc<Container>::deserialize(TYPE, m_vector, decoder);
}

void Vector::streamOut(std::ostream& out, Format format, int indent) const {
    CollectionFunc<Container>::streamOut(TYPE, m_vector, out, format, indent);
}

uint64_t Vector::hash(uint64_t seed) const { return CollectionFunc<Container>::hash(m_vector, seed); }

Ref<Collection> Vector::copy() const {
    Ref<Vector> copy(new Vector());
    CollectionFunc<Container>::copy(m_vector, copy->m_vector);
    return copy;
}

bool Vector::insert(const Value& value) {
    m_vector.push_back(value);
    return true;
}

bool Vector::isExist(const Value& value) const {
    return TFind(m_vector.begin(), m_vector.end(), value) != m_vector.end();
}

Value* Vector::getValue(const Value& value) {
    Iter it = TFind(m_vector.begin(), m_vector.end(), value);
    return it.isEnd() ? &m_end : &*it;
}

const Value* Vector::getValue(const Value& value) const {
    ConstIter it = TFind(m_vector.begin(), m_vector.end(), value);
    return it.isEnd() ? &m_end : &*it;
}

Value* Vector::getValueByPos(uint64_t index) {
    return index < m_vector.size() ? &m_vector[index] : &m_end;
}

const Value* Vector::getValueByPos(uint64_t index) const {
    return index < m_vector.size() ? &m_vector[index] : &m_end;
}

Value Vector::erase(const Value& value) {
    Iter it = TFind(m_vector.begin(), m_vector.end(), value);
    if (it.isEnd()) return Value();
    Value removed = *it;
    m_vector.erase(it);
    return removed;
}

void Vector::clear() { m_vector.clear(); }

CollectionIter Vector::begin() { return CollectionIter(new IterHolder(m_vector.begin())); }

CollectionIter Vector::end() { return CollectionIter(new IterHolder(m_vector.end())); }

CollectionIter Vector::find(const Value& value) {
    return CollectionIter(new IterHolder(TFind(m_vector.begin(), m_vector.end(), value)));
}

void Vector::erase(CollectionIter& it) {
    IterHolder* holder = dynamic_cast<IterHolder*>(it.getHolder());
    if (!holder || holder->iter().isEnd() || holder->iter().vector() != &m_vector) return;
    const uint64_t index = holder->iter().index();
    m_vector.erase(holder->iter());
    // The following element moved down into the erased slot.
    holder->iter() = index < m_vector.size() ? Iter(&m_vector, index) : m_vector.end();
}

CollectionConstIter Vector::begin() const {
    return CollectionConstIter(new ConstIterHolder(m_vector.begin()));
}

CollectionConstIter Vector::end() const {
    return CollectionConstIter(new ConstIterHolder(m_vector.end()));
}

CollectionConstIter Vector::find(const Value& value) const {
    return CollectionConstIter(new ConstIterHolder(TFind(m_vector.begin(), m_vector.end(), value)));
}

Value* Vector::front() { return m_vector.empty() ? &m_end : &m_vector.front(); }

Value* Vector::back() { return m_vector.empty() ? &m_end : &m_vector.back(); }

const Value* Vector::front() const { return m_vector.empty() ? &m_end : &m_vector.front(); }

const Value* Vector::back() const { return m_vector.empty() ? &m_end : &m_vector.back(); }

void Vector::pushBack(const Value& value) { m_vector.push_back(value); }

Value Vector::popBack() {
    if (m_vector.empty()) return Value();
    Value last = m_vector.back();
    m_vector.pop_back();
    return last;
}

}  // namespace Core
