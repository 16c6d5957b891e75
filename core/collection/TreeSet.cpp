#include "core/collection/TreeSet.h"

#include "core/collection/CollectionFunc.h"

namespace Core {

const Type TreeSet::TYPE("TreeSet");
const TClass<TreeSet> TreeSet::CLASS(TreeSet::TYPE);

namespace {
typedef TreeSet::Container::Iter Iter;
typedef TreeSet::Container::ConstIter ConstIter;
typedef TreeSet::Container::Node Node;
typedef TCollectionIterHolder<Iter, ConstIter> IterHolder;
typedef TCollectionConstIterHolder<ConstIter> ConstIterHolder;

Node* nth(const TreeSet::Container& set, uint64_t index) {
    Node* n = set.first();
    for (uint64_t i = 0; i < index && n; ++i) n = TreeSet::Container::nextNode(n);
    return n;
}

Value takeNode(TreeSet::Container& set, Node* node) {
    if (!node) return Value();
    Value removed = node->m_pair.m_key;
    set.eraseNode(node);
    return removed;
}
}  // namespace

TreeSet::~TreeSet() = default;

void TreeSet::serialize(Encoder& encoder) const {
    CollectionFunc<Container>::serialize(TYPE, m_set, encoder);
}

int32_t TreeSet::deserialize(Decoder& decoder) {
    return CollectionFunc<Container>::deserialize(TYPE, m_set, decoder);
}

void TreeSet::streamOut(std::ostream& out, Format format, int indent) const {
    CollectionFunc<Container>::streamOut(TYPE, m_set, out, format, indent);
}

uint64_t TreeSet::hash(uint64_t seed) const { return CollectionFunc<Container>::hash(m_set, seed); }

Ref<Collection> TreeSet::copy() const {
    Ref<TreeSet> copy(new TreeSet());
    CollectionFunc<Container>::copy(m_set, copy->m_set);
    return copy;
}

bool TreeSet::insert(const Value& value) { return m_set.insert(value); }

bool TreeSet::isExist(const Value& value) const { return m_set.contains(value); }

Value* TreeSet::getValue(const Value& value) {
    Node* n = m_set.findNode(value);
    return n ? &n->m_pair.m_key : &m_end;
}

const Value* TreeSet::getValue(const Value& value) const {
    const Node* n = m_set.findNode(value);
    return n ? &n->m_pair.m_key : &m_end;
}

Value* TreeSet::getValueByPos(uint64_t index) {
    Node* n = nth(m_set, index);
    return n ? &n->m_pair.m_key : &m_end;
}

const Value* TreeSet::getValueByPos(uint64_t index) const {
    const Node* n = nth(m_set, index);
    return n ? &n->m_pair.m_key : &m_end;
}

Value TreeSet::erase(const Value& value) { return takeNode(m_set, m_set.findNode(value)); }

void TreeSet::clear() { m_set.clear(); }

CollectionIter TreeSet::begin() { return CollectionIter(new IterHolder(m_set.begin())); }

CollectionIter TreeSet::end() { return CollectionIter(new IterHolder(m_set.end())); }

CollectionIter TreeSet::find(const Value& value) {
    return CollectionIter(new IterHolder(m_set.find(value)));
}

void TreeSet::erase(CollectionIter& it) {
    IterHolder* holder = dynamic_cast<IterHolder*>(it.getHolder());
    if (!holder || holder->iter().isEnd()) return;
    Node* node = holder->iter().node();
    // Only a node of this tree may be unlinked from it.
    const Node* top = node;
    while (top->m_parent) top = top->m_parent;
    if (top != m_set.root()) return;
    ++holder->iter();
    m_set.eraseNode(node);
}

CollectionConstIter TreeSet::begin() const {
    return CollectionConstIter(new ConstIterHolder(m_set.begin()));
}

CollectionConstIter TreeSet::end() const {
    return CollectionConstIter(new ConstIterHolder(m_set.end()));
}

CollectionConstIter TreeSet::find(const Value& value) const {
    return CollectionConstIter(new ConstIterHolder(m_set.find(value)));
}

Value* TreeSet::front() { return m_set.first() ? &m_set.first()->m_pair.m_key : &m_end; }

Value* TreeSet::back() { return m_set.last() ? &m_set.last()->m_pair.m_key : &m_end; }

const Value* TreeSet::front() const {
    return m_set.first() ? &m_set.first()->m_pair.m_key : &m_end;
}

const Value* TreeSet::back() const { return m_set.last() ? &m_set.last()->m_pair.m_key : &m_end; }

Value TreeSet::popFront() { return takeNode(m_set, m_set.first()); }

Value TreeSet::popBack() { return takeNode(m_set, m_set.last()); }

}  // namespace Core
