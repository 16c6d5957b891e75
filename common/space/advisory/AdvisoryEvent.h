#pragma once

#include "core/collection/Map.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

// One advisory of the metaspace (a member, space or error notice) on its way
// to the advisory system space: its fields as a map.
class AdvisoryEvent : public Core::Object {
public:
    explicit AdvisoryEvent(Core::Map* fields = nullptr);
    ~AdvisoryEvent() override;
    Core::Map* getFields() const { return m_fields.get(); }

private:
    Core::Ref<Core::Map> m_fields;
};
