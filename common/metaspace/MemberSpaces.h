#pragma once

#include <cstdint>

#include "common/space/main/MemberDescriptor.h"
#include "common/space/main/SpaceMemberDescriptor.h"
#include "core/collection/Map.h"
#include "core/collection/StringList.h"
#include "core/lang/Blob.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/MemberId.h"

// What the metaspace's member look-ups need of the system spaces its space
// manager holds. The metaspace object supplies it; tests supply their own.
// Every operation returns an error or null; a key that is not stored is an
// error whose last cause is "entry_not_found".
class MemberSpaces {
public:
    enum SystemSpace {
        MEMBERS,        // "$members"
        SPACE_MEMBERS,  // "$space_members"
        REMOTE_CLIENT,  // "$remote_client"
        SPACE_DEFS,     // "$spacedef_space"
    };
    // Instance number of a local query that takes any instance.
    static const int32_t ALL_INSTANCES = -1;

    virtual ~MemberSpaces() = default;

    // Absent until the metaspace has joined its system spaces.
    virtual bool holds(SystemSpace space) const = 0;

    virtual Core::Ref<Core::Exception> getMember(Core::Ref<MemberDescriptor>& member,
                                                 const Core::MemberId& id) = 0;
    virtual Core::Ref<Core::Exception> getSpaceMember(Core::Ref<SpaceMemberDescriptor>& member,
                                                      const Core::StringValue& spaceName,
                                                      const Core::MemberId& id) = 0;
    virtual Core::Ref<Core::Exception> getRemoteMemberName(Core::StringValue& name,
                                                           const Core::MemberId& id) = 0;
    virtual Core::Ref<Core::Exception> getRemoteContext(Core::Ref<Core::Blob>& context,
                                                        const Core::MemberId& id) = 0;
    virtual Core::Ref<Core::Exception> remoteClientExists(bool& exists,
                                                          const Core::MemberId& id) = 0;
    // Runs the filter as a local query on the space and gives the text of
    // the field of the first row; found stays false without a row.
    virtual Core::Ref<Core::Exception> queryFirst(SystemSpace space, const Core::StringValue& filter,
                                                  int32_t instance, const Core::StringValue& field,
                                                  Core::StringValue& value, bool& found) = 0;
    // Browses "$spacedef_space" with the filter and lists each tuple's
    // "space_name".
    virtual Core::Ref<Core::Exception> browseSpaceNames(const Core::StringValue& filter,
                                                        Core::Ref<Core::StringList>& names) = 0;
    virtual Core::Ref<Core::Exception> getTupleSize(Core::Ref<Core::Map>& sizes,
                                                    Core::Map* options) = 0;
};
