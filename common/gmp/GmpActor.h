#pragma once

#include "core/lang/StringValue.h"
#include "core/model/Actor.h"

class MemberManager;

// The membership actor of one metaspace: three priority levels and its own
// thread; every timer of the protocol posts to it. It is known under the
// membership name, the metaspace name followed by ".$gmp".
class GmpActor : public Core::Actor {
public:
    explicit GmpActor(const Core::StringValue& name);
    ~GmpActor() override;

    const Core::StringValue& getName() const { return m_name; }
    MemberManager* getMemberManager() const { return m_memberManager; }
    void setMemberManager(MemberManager* manager) { m_memberManager = manager; }

    // Handlers are attached by the protocol; until then a posted object is
    // only logged.
    void processObject(Core::Object* object) override;

private:
    Core::StringValue m_name;
    MemberManager* m_memberManager;
};
