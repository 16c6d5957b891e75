#include "common/space/main/operation/Operation.h"

#include <ostream>

#include "core/collection/TreeMap.h"

const Core::Type Operation::TYPE("Operation");

Operation::Operation() = default;

Operation::~Operation() = default;

void Operation::streamOut(std::ostream& out, Core::Format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<Operation>\n";
    Core::writeIndent(out, indent);
    out << "</Operation>";
}

Core::Ref<Core::Exception> Operation::operateInPlace(Core::Tuple*) const { return nullptr; }

Core::Ref<Core::Tuple> Operation::withField(Core::Tuple* tuple, const Core::StringValue& field,
                                            const Core::Value& value) {
    if (!tuple) return nullptr;
    Core::Ref<Core::TreeMap> values(new Core::TreeMap());
    tuple->toMap(values.get());
    values->insert(Core::Value::fromString(field), value);
    Core::Ref<Core::Tuple> result(new Core::Tuple(tuple->getTupleDef()));
    // A value that does not fit its field refuses the whole operation: a
    // tuple filled only in part must never be put.
    if (result->fromMap(values.get(), false)) return nullptr;
    return result;
}
