#include "core/collection/Collection.h"

#include <algorithm>
#include <vector>

namespace Core {

Value Collection::m_end;

Collection::~Collection() = default;

namespace {

std::vector<const Value*> sortedElements(const Collection& c) {
    std::vector<const Value*> elements;
    elements.reserve(c.size());
    for (CollectionConstIter it = c.begin(); !it.isEnd(); ++it) elements.push_back(&*it);
    // stable_sort never runs past the range even if an "any" value makes the
    // order inconsistent.
    std::stable_sort(elements.begin(), elements.end(),
                     [](const Value* a, const Value* b) { return a->compare(*b) < 0; });
    return elements;
}

// Two collections of equal size where an element of one has no match in the
// other: they differ, and the sign comes from their elements in ascending
// order, so that a.compare(b) and b.compare(a) disagree whenever both find a
// missing element.
int64_t compareUnmatched(const Collection& a, const Collection& b) {
    std::vector<const Value*> x = sortedElements(a);
    std::vector<const Value*> y = sortedElements(b);
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
        int64_t c = x[i]->compare(*y[i]);
        if (c != 0) return c;
    }
    return 1;
}

}  // namespace

int64_t Collection::compare(const Object* other) const {
    const Collection* c = dynamic_cast<const Collection*>(other);
    if (!c) return Object::compare(other);
    if (size() != c->size()) return static_cast<int64_t>(size()) - static_cast<int64_t>(c->size());

    if (isOrdered() && c->isOrdered()) {
        CollectionConstIter a = begin();
        CollectionConstIter b = c->begin();
        for (; !a.isEnd() && !b.isEnd(); ++a, ++b) {
            int64_t r = a->compare(*b);
            if (r != 0) return r;
        }
        return 0;
    }

    for (CollectionConstIter a = begin(); !a.isEnd(); ++a) {
        CollectionConstIter b = c->find(*a);
        if (b.isEnd()) return compareUnmatched(*this, *c);
        int64_t r = a->compare(*b);
        if (r != 0) return r;
    }
    return 0;
}

}  // namespace Core
