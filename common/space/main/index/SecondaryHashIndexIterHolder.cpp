#include "common/space/main/index/SecondaryHashIndexIterHolder.h"

#include "common/space/main/index/SecondaryHashIndexConstIterHolder.h"

IndexIterHolder* SecondaryHashIndexIterHolder::copy() const {
    return new SecondaryHashIndexIterHolder(m_keyIter, m_bucketIter);
}

IndexConstIterHolder* SecondaryHashIndexIterHolder::copyConst() const {
    return new SecondaryHashIndexConstIterHolder(m_keyIter, m_bucketIter);
}

void SecondaryHashIndexIterHolder::setValue(StoredEntry* entry) {
    m_bucketIter.value() = Core::Ref<StoredEntry>::share(entry);
}

bool SecondaryHashIndexIterHolder::isValid() const {
    return SecondaryHashIndex::isValid(m_keyIter, m_bucketIter);
}

bool SecondaryHashIndexIterHolder::equal(const IndexIterHolder* other) const {
    const SecondaryHashIndexIterHolder* o = dynamic_cast<const SecondaryHashIndexIterHolder*>(other);
    return o && o->m_keyIter.node() == m_keyIter.node() && o->m_bucketIter.node() == m_bucketIter.node();
}

bool SecondaryHashIndexIterHolder::equal(const IndexConstIterHolder* other) const {
    const SecondaryHashIndexConstIterHolder* o =
        dynamic_cast<const SecondaryHashIndexConstIterHolder*>(other);
    return o && o->getIndexIter().node() == m_keyIter.node() &&
           o->getBucketIter().node() == m_bucketIter.node();
}
