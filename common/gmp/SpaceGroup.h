#pragma once

#include <cstdint>

#include "core/collection/TreeSet.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

// The membership of one space as the global member list carries it: the
// space's view number, view and seeder states and its ordered space member
// list. The space-group protocol drives these values.
class SpaceGroup : public Core::Object {
public:
    enum ViewState : uint32_t { view_synched = 0, view_accepting = 1, view_synching = 2 };
    enum SeederState : uint32_t {
        seeder_state_none = 0,
        seeder_join = 1,
        seeder_leave = 2,
        seeder_drop = 3,
        seeder_join_drop = 4,
        seeder_leave_drop = 5,
    };

    explicit SpaceGroup(const Core::StringValue& spaceName);
    ~SpaceGroup() override;

    const Core::StringValue& getSpaceName() const { return m_spaceName; }
    uint32_t getViewNum() const { return m_viewNum; }
    void setViewNum(uint32_t viewNum) { m_viewNum = viewNum; }
    ViewState getViewState() const { return m_viewState; }
    void setViewState(ViewState state) { m_viewState = state; }
    SeederState getSeederState() const { return m_seederState; }
    void setSeederState(SeederState state) { m_seederState = state; }
    // The SpaceMemberDescriptors in member order.
    Core::TreeSet* getSpaceMemberList() const { return m_spaceMembers.get(); }

private:
    Core::StringValue m_spaceName;
    uint32_t m_viewNum;
    ViewState m_viewState;
    SeederState m_seederState;
    Core::Ref<Core::TreeSet> m_spaceMembers;
};
