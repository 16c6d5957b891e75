#pragma once

#include <cstdint>
#include <iosfwd>

#include "common/gmp/SpaceGroup.h"
#include "common/gmp/SpaceMemberEvent.h"
#include "core/collection/Vector.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

// One change of a space group: the group's view after the change with the
// member events it consists of. Filled on the membership actor before it is
// handed out; read-only afterwards.
class SpaceGroupEvent : public Core::Object {
public:
    // Takes the group's name, view number, view and seeder states and
    // whether it holds the local member, as they are now.
    SpaceGroupEvent(SpaceGroup* group, uint32_t sequenceNum, const Core::StringValue& clusterId);
    ~SpaceGroupEvent() override;

    // Appends a member event (a null one is skipped); the group event takes
    // the member event's view number.
    void addSpaceMemberEvent(SpaceMemberEvent* event);
    void clearSpaceMemberEvents() { m_events->clear(); }

    const Core::StringValue& getSpaceName() const { return m_spaceName; }
    Core::Vector* getSpaceMemberEvents() const { return m_events.get(); }
    const Core::StringValue& getClusterId() const { return m_clusterId; }
    uint32_t getViewNum() const { return m_viewNum; }
    void setViewNum(uint32_t viewNum) { m_viewNum = viewNum; }
    SpaceGroup::ViewState getViewState() const { return m_viewState; }
    void setViewState(SpaceGroup::ViewState state) { m_viewState = state; }
    SpaceGroup::SeederState getSeederState() const { return m_seederState; }
    void setSeederState(SpaceGroup::SeederState state) { m_seederState = state; }
    uint32_t getSequenceNum() const { return m_sequenceNum; }
    bool hadLocalMember() const { return m_hadLocalMember; }
    bool isInitial() const { return m_isInitial; }
    void setInitial(bool initial) { m_isInitial = initial; }

    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

private:
    Core::StringValue m_spaceName;
    Core::Ref<Core::Vector> m_events;
    Core::StringValue m_clusterId;
    uint32_t m_viewNum;
    SpaceGroup::ViewState m_viewState;
    SpaceGroup::SeederState m_seederState;
    uint32_t m_sequenceNum;
    bool m_hadLocalMember;
    bool m_isInitial;
};
