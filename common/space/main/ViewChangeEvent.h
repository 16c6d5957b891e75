#pragma once

#include <cstdint>
#include <vector>

#include "common/gmp/SpaceGroup.h"
#include "common/space/main/SpaceMember.h"
#include "common/space/main/SpaceMemberDescriptor.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

// One step of a space's view cycle as the node manager reads it: the
// membership layer's space-group event with the members it concerns.
class ViewChangeEvent : public Core::Object {
public:
    // What happened to one member; 4 is a replaced member connection.
    enum Kind : int32_t { add_member_event = 1, remove_member_event = 2, update_member_event = 3, connection_event = 4 };

    struct MemberChange {
        int32_t m_kind;
        Core::Ref<SpaceMember> m_member;
        // The member's descriptor as the event carries it.
        Core::Ref<SpaceMemberDescriptor> m_descriptor;
    };

    ~ViewChangeEvent() override;

    static const char* getViewStateAsString(int32_t state);
    static const char* getSeederStateAsString(int32_t state);
    static const char* getKindAsString(int32_t kind);
    static bool isSeederStateForDrop(SpaceGroup::SeederState state) {
        return state == SpaceGroup::seeder_drop || state == SpaceGroup::seeder_join_drop ||
               state == SpaceGroup::seeder_leave_drop;
    }

    bool m_isInitial = false;
    SpaceGroup::ViewState m_viewState = SpaceGroup::view_synched;
    SpaceGroup::SeederState m_seederState = SpaceGroup::seeder_state_none;
    uint32_t m_viewNum = 0;
    Core::StringValue m_incarnation;
    std::vector<MemberChange> m_members;
};
