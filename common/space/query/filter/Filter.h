#pragma once

#include "core/collection/IndexDef.h"
#include "core/collection/StringList.h"
#include "core/collection/TupleAdapter.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

// What every user of a filter relies on: compile it for a space, check it
// against the space's definitions, evaluate it against one tuple, and tell
// its ORDER BY. SpaceFilter is the one implementation.
class Filter : public Core::Object {
public:
    ~Filter() override;

    virtual Core::Ref<Core::Exception> initialize(const Core::StringValue& spaceName) = 0;
    virtual Core::Ref<Core::Exception> validate(Core::TupleDef* tupleDef,
                                                Core::IndexDef* keyIndexDef) = 0;
    virtual Core::Ref<Core::Exception> evaluate(const Core::TupleAdapter& tuple, bool& result) = 0;
    // The ORDER BY's field names, or null without one.
    virtual Core::StringList* getOrderFields() = 0;
    // True without an ORDER BY.
    virtual bool isAscending() = 0;
};
