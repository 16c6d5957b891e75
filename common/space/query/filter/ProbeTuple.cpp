#include "common/space/query/filter/ProbeTuple.h"

#include "core/collection/FieldDef.h"
#include "core/lang/Blob.h"
#include "core/lang/DateTime.h"

ProbeTuple::ProbeTuple(Core::TupleDef* def) : Core::Tuple(def) {}

ProbeTuple::~ProbeTuple() = default;

Core::Value ProbeTuple::getValueByName(const Core::StringValue& name) const {
    const Core::TupleDef* def = getTupleDef();
    if (!def) {
        return Core::Value();
    }
    const uint32_t pos = def->getFieldPos(name);
    const Core::FieldDef* field = pos == NO_POS ? nullptr : def->getFieldDef(pos);
    if (!field) {
        return Core::Value();
    }
    switch (field->getType()) {
        case Core::FieldDef::FIELD_STRING:
            return Core::Value("");
        case Core::FieldDef::FIELD_BOOL:
            // A boolean read as a number would fail NOT and mislead the
            // type checks made on the probe.
            return Core::Value(true);
        case Core::FieldDef::FIELD_DATETIME:
            return Core::Value(Core::Ref<Core::DateTime>(new Core::DateTime()));
        case Core::FieldDef::FIELD_BLOB: {
            const char zero = 0;
            return Core::Value(Core::Ref<Core::Blob>(new Core::Blob(&zero, 1)));
        }
        default:
            return Core::Value(static_cast<unsigned long>(1));
    }
}
