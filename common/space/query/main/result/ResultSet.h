#pragma once

#include <cstdint>

#include "common/space/main/operation/UniqueTuple.h"
#include "common/space/main/operation/UniqueTupleList.h"
#include "core/lang/Object.h"

// The rows of one query on one member, read in batches from a position that
// the readers advance. Partial when the row limit stopped the scan before it
// was exhausted.
class ResultSet : public Core::Object {
public:
    ResultSet();
    ~ResultSet() override;

    void add(UniqueTuple* tuple) { m_tuples->add(tuple); }
    uint64_t size() const { return m_tuples->size(); }
    bool isAtEnd() const { return m_position >= m_tuples->size(); }
    // The row at the position; null at the end.
    UniqueTuple* current() const { return isAtEnd() ? nullptr : m_tuples->get(m_position); }
    void advance() {
        if (!isAtEnd()) ++m_position;
    }
    uint64_t getPosition() const { return m_position; }
    bool isPartial() const { return m_isPartial; }
    void setPartial(bool v) { m_isPartial = v; }

private:
    Core::Ref<UniqueTupleList> m_tuples;
    uint64_t m_position;
    bool m_isPartial;
};
