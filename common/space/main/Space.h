#pragma once

#include "common/site/TransactionLog.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/ResourceId.h"

class SpaceUpdate;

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

    // The site-replication log record of one applied write: a put (its
    // space, new and replaced tuple) or a take (its space and the tuple
    // taken), whose transaction is the request requestId.
    static Core::Ref<TransactionLog> createTransactionLog(Core::ResourceId* requestId, SpaceUpdate* update);

    static const Core::Type TYPE;

private:
    Core::StringValue m_name;
};
