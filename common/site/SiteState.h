#pragma once

#include <cstdint>

#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

// The state of one site as the site manager hands it to the spaces. Only the
// site's name is here yet; a space checks that it was given one.
class SiteState : public Core::Object {
public:
    explicit SiteState(const Core::StringValue& siteName = Core::StringValue()) : m_siteName(siteName) {}
    ~SiteState() override;

    enum State : int32_t { ONLINE = 0, OFFLINE = 1, RESYNCING = 2 };
    enum RemoteState : int32_t { NORMAL = 0, REPLAYING = 1 };

    const Core::StringValue& getSiteName() const { return m_siteName; }
    State getState() const { return m_state; }
    void setState(State state) { m_state = state; }
    RemoteState getRemoteState() const { return m_remoteState; }
    void setRemoteState(RemoteState state) { m_remoteState = state; }

private:
    Core::StringValue m_siteName;
    State m_state = ONLINE;
    RemoteState m_remoteState = NORMAL;
};
