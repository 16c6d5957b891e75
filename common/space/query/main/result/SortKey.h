#pragma once

#include "common/space/main/operation/UniqueTuple.h"
#include "core/collection/StringList.h"
#include "core/collection/TVector.h"
#include "core/lang/Object.h"
#include "core/lang/Value.h"

// The order of a result tuple under a filter's ORDER BY: the values of the
// order fields, then the entry id, compared in one direction.
class SortKey : public Core::Object {
public:
    // A unique tuple without a tuple gives none for every order field.
    SortKey(const UniqueTuple* tuple, const Core::StringList* orderFields, bool ascending);
    ~SortKey() override;

    // 0 against another class; else the first differing value pair over
    // the shorter list, negated when descending.
    int64_t compare(const Core::Object* other) const override;

    const Core::TVector<Core::Value>& getValues() const { return m_values; }

private:
    Core::TVector<Core::Value> m_values;
    bool m_ascending;
};
