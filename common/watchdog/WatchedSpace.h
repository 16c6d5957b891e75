#pragma once

#include <cstdint>
#include <functional>

#include "common/watchdog/RequestMap.h"
#include "common/watchdog/TimeoutTarget.h"
#include "core/concurrency/Mutex.h"
#include "core/lang/Object.h"

class SpaceRequest;

// The watched requests of one space object in four groups, one per kind of
// time-out. The watchdog's thread scans it; the space's actor files and
// removes requests. One recursive mutex guards the four maps.
class WatchedSpace : public Core::Object {
public:
    enum Group { GROUP_SPACE = 0, GROUP_PROTOCOL = 1, GROUP_LOCK = 2, GROUP_ROUTE = 3 };
    static constexpr int NUM_GROUPS = 4;

    // Wall-clock milliseconds; tests give their own.
    using Clock = std::function<int64_t()>;
    static int64_t wallClockMs();

    explicit WatchedSpace(TimeoutTarget* space, Clock clock = Clock());
    ~WatchedSpace() override;

    // Files request with the lives the group takes (initial space or
    // protocol lives, remaining lock lives, route lives); eternal lives are
    // not filed. Does not remove an earlier entry.
    void addRequest(Group group, SpaceRequest* request);
    // Tries every group; true when any held the request.
    bool removeRequest(SpaceRequest* request);
    // Drops a group's requests without raising a time-out.
    void removeRequests(Group group);
    // Files every request of from in to, counted from now, and empties from.
    void migrateRequests(Group from, Group to);
    // Takes the due requests out of their groups and raises their time-outs,
    // space before protocol, lock and route.
    void scanForExpire();

    TimeoutTarget* getSpace() const { return m_space.get(); }
    const Core::StringValue& getName() const { return m_name; }
    RequestMap* getMap(Group group) const { return m_maps[group].get(); }

private:
    static int32_t livesOf(Group group, SpaceRequest* request);
    int64_t now() const { return m_clock ? m_clock() : wallClockMs(); }

    Core::Ref<TimeoutTarget> m_space;
    Core::StringValue m_name;
    Core::Ref<RequestMap> m_maps[NUM_GROUPS];
    Core::Ref<Core::Mutex> m_mutex;
    Clock m_clock;
};
