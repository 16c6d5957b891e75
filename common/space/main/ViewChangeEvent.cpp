#include "common/space/main/ViewChangeEvent.h"

ViewChangeEvent::~ViewChangeEvent() = default;

const char* ViewChangeEvent::getViewStateAsString(int32_t state) {
    switch (state) {
        case SpaceGroup::view_synched: return "view_synched";
        case SpaceGroup::view_accepting: return "view_accepting";
        case SpaceGroup::view_synching: return "view_synching";
        default: return "bad_view_state";
    }
}

const char* ViewChangeEvent::getSeederStateAsString(int32_t state) {
    switch (state) {
        case SpaceGroup::seeder_state_none: return "seeder_state_none";
        case SpaceGroup::seeder_join: return "seeder_join";
        case SpaceGroup::seeder_leave: return "seeder_leave";
        case SpaceGroup::seeder_drop: return "seeder_drop";
        case SpaceGroup::seeder_join_drop: return "seeder_join_drop";
        case SpaceGroup::seeder_leave_drop: return "seeder_leave_drop";
        default: return "bad_seeder_state";
    }
}

const char* ViewChangeEvent::getKindAsString(int32_t kind) {
    switch (kind) {
        case 0: return "no_event";
        case add_member_event: return "add_member_event";
        case remove_member_event: return "remove_member_event";
        case update_member_event: return "update_member_event";
        default: return "bad_event";
    }
}
