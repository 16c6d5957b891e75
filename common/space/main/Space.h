#pragma once

#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

// A space as the metaspace hands it to applications: for now its name only;
// the data operations come with the space facade itself.
class Space : public Core::Object {
public:
    explicit Space(const Core::StringValue& name = Core::StringValue());
    ~Space() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    const Core::StringValue& getName() const { return m_name; }

    // A name that begins with "$": the grid's own spaces (the persister and
    // router spaces among them); false for the empty name.
    static bool isSystemSpaceName(const Core::StringValue& name);

    static const Core::Type TYPE;

private:
    Core::StringValue m_name;
};
