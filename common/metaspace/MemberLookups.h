#pragma once

#include "common/metaspace/MemberSpaces.h"

// A metaspace's answers about its members and spaces, read from the system
// spaces on the calling thread. An id that is no member is looked for among
// the remote clients. A failed look-up leaves the caller's out-parameter as
// it was (the context reference is emptied once the remote clients were
// asked).
class MemberLookups {
public:
    // Management role and distribution role of a remote client.
    static const int REMOTE_ROLE = 10;

    explicit MemberLookups(MemberSpaces* spaces);

    Core::Ref<Core::Exception> getManagementRole(int& role, const Core::MemberId& id);
    Core::Ref<Core::Exception> getMemberContext(Core::Ref<Core::Blob>& context, const Core::MemberId& id);
    Core::Ref<Core::Exception> getMemberName(Core::StringValue& name, const Core::MemberId& id);
    Core::Ref<Core::Exception> getRemoteMemberName(Core::StringValue& name, const Core::MemberId& id);
    // The id of the member or remote client whose name or id text equals
    // the text; the id is left unchanged when nobody matches.
    Core::Ref<Core::Exception> getMemberId(Core::MemberId& id, const Core::StringValue& nameOrId);
    Core::Ref<Core::Exception> getDistributionRole(int& role, const Core::StringValue& spaceName,
                                                   const Core::MemberId& id);
    // The defined spaces, all of them for an empty pattern; a pattern goes
    // into the filter as one string (see MemberFilter).
    Core::Ref<Core::Exception> getUserSpaceNames(Core::Ref<Core::StringList>& names,
                                                 const Core::StringValue& pattern) const;
    Core::Ref<Core::Exception> getTupleSize(Core::Ref<Core::Map>& sizes, Core::Map* options);

private:
    Core::Ref<Core::Exception> notConnected(MemberSpaces::SystemSpace space, const char* function) const;
    // Null after the member's descriptor was found, or when the id is
    // unknown to the space (notFound set); the error otherwise.
    Core::Ref<Core::Exception> member(Core::Ref<MemberDescriptor>& found, bool& notFound,
                                      const Core::MemberId& id, const char* function);

    MemberSpaces* m_spaces;
};
