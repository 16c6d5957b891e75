#pragma once

#include <iosfwd>

#include "common/space/main/MemberDescriptor.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

class GmpActor;

// A member of the metaspace as the membership protocol knows it: the local
// member or one peer. Holds the member's descriptor, the membership actor
// that owns it and the group's name, under which it logs.
class Member : public Core::Object {
public:
    // The actor must not be null (reported as a failed check, the member is
    // still built); the descriptor may come later.
    Member(GmpActor* gmpActor, MemberDescriptor* descriptor);
    ~Member() override;

    // Stores the role in the descriptor.
    virtual Core::Ref<Core::Exception> setRole(MemberDescriptor::Role role);
    virtual bool canBeManager() const = 0;
    virtual bool isActive() = 0;
    virtual bool isActivePrecise() = 0;

    // Two members naming one member compare 0.
    int64_t compare(const Core::Object* other) const override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Member name, " (", member id text, ", ", dotted address, ":", port, ")".
    Core::StringValue getInfo() const;

    MemberDescriptor* getDescriptor() const { return m_descriptor.get(); }
    void setDescriptor(MemberDescriptor* md) { m_descriptor = Core::Ref<MemberDescriptor>::share(md); }
    GmpActor* getGmpActor() const { return m_gmpActor; }
    const Core::StringValue& getGroupName() const { return m_groupName; }
    bool isInDiscoveryList() const { return m_inDiscoveryList; }
    void setInDiscoveryList(bool inList) { m_inDiscoveryList = inList; }

protected:
    Core::StringValue m_groupName;
    GmpActor* m_gmpActor;
    Core::Ref<MemberDescriptor> m_descriptor;
    bool m_inDiscoveryList;
};
