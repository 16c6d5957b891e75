#include "common/space/main/index/SecondaryHashIndexConstIterHolder.h"

#include "common/space/main/index/SecondaryHashIndexIterHolder.h"

IndexConstIterHolder* SecondaryHashIndexConstIterHolder::copy() const {
    return new SecondaryHashIndexConstIterHolder(m_keyIter, m_bucketIter);
}

bool SecondaryHashIndexConstIterHolder::isValid() const {
    return SecondaryHashIndex::isValid(m_keyIter, m_bucketIter);
}

bool SecondaryHashIndexConstIterHolder::equal(const IndexIterHolder* other) const {
    const SecondaryHashIndexIterHolder* o = dynamic_cast<const SecondaryHashIndexIterHolder*>(other);
    if (!o) return false;
    SecondaryHashIndexIterHolder* h = const_cast<SecondaryHashIndexIterHolder*>(o);
    return h->getIndexIter().node() == m_keyIter.node() && h->getBucketIter().node() == m_bucketIter.node();
}

bool SecondaryHashIndexConstIterHolder::equal(const IndexConstIterHolder* other) const {
    const SecondaryHashIndexConstIterHolder* o =
        dynamic_cast<const SecondaryHashIndexConstIterHolder*>(other);
    return o && o->m_keyIter.node() == m_keyIter.node() && o->m_bucketIter.node() == m_bucketIter.node();
}
