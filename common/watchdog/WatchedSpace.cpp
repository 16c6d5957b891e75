#include "common/watchdog/WatchedSpace.h"

#include <sys/time.h>

#include <vector>

#include "common/space/main/request/SpaceRequest.h"
#include "core/concurrency/Lock.h"

int64_t WatchedSpace::wallClockMs() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec) * 1000 + static_cast<int64_t>(tv.tv_usec) / 1000;
}

WatchedSpace::WatchedSpace(TimeoutTarget* space, Clock clock)
    : m_space(Core::Ref<TimeoutTarget>::share(space)),
      m_name(space ? space->getName() : Core::StringValue()),
      m_mutex(new Core::Mutex()),
      m_clock(std::move(clock)) {
    for (auto& map : m_maps) map = new RequestMap(m_name);
}

WatchedSpace::~WatchedSpace() = default;

int32_t WatchedSpace::livesOf(Group group, SpaceRequest* request) {
    switch (group) {
        case GROUP_SPACE: return request->getInitialSpaceLives();
        case GROUP_PROTOCOL: return request->getInitialProtocolLives();
        case GROUP_LOCK: return request->getLockLives();
        case GROUP_ROUTE: return request->getRouteLives();
    }
    return SpaceRequest::ETERNAL_LIFE;
}

void WatchedSpace::addRequest(Group group, SpaceRequest* request) {
    if (!request || group < 0 || group >= NUM_GROUPS) return;
    Core::LockGuard guard(m_mutex.get());
    int32_t lives = livesOf(group, request);
    if (lives == SpaceRequest::ETERNAL_LIFE) return;
    m_maps[group]->insert(now(), static_cast<int64_t>(lives) * SpaceRequest::REQUEST_TTL_PERIOD,
                          request);
}

bool WatchedSpace::removeRequest(SpaceRequest* request) {
    if (!request) return false;
    Core::LockGuard guard(m_mutex.get());
    bool found = false;
    for (auto& map : m_maps) found = map->erase(request) || found;
    return found;
}

void WatchedSpace::removeRequests(Group group) {
    if (group < 0 || group >= NUM_GROUPS) return;
    Core::LockGuard guard(m_mutex.get());
    m_maps[group]->clear();
}

void WatchedSpace::migrateRequests(Group from, Group to) {
    if (from < 0 || from >= NUM_GROUPS || to < 0 || to >= NUM_GROUPS || from == to) return;
    Core::LockGuard guard(m_mutex.get());
    std::vector<Core::Ref<SpaceRequest>> moving = m_maps[from]->requests();
    m_maps[from]->clear();
    for (auto& request : moving) addRequest(to, request.get());
}

void WatchedSpace::scanForExpire() {
    Core::LockGuard guard(m_mutex.get());
    int64_t nowMs = now();
    std::vector<Core::Ref<SpaceRequest>> due[NUM_GROUPS];
    for (int g = 0; g < NUM_GROUPS; ++g) m_maps[g]->scanForExpire(nowMs, due[g]);
    if (!m_space) return;
    // A refused signal (the actor stopped) is dropped: the request has left
    // its group either way.
    for (auto& r : due[GROUP_SPACE]) (void)m_space->handleSpaceTimeout(r.get());
    for (auto& r : due[GROUP_PROTOCOL]) (void)m_space->handleProtocolTimeout(r.get());
    for (auto& r : due[GROUP_LOCK]) (void)m_space->handleLockTimeout(r.get());
    for (auto& r : due[GROUP_ROUTE]) (void)m_space->handleRouteTimeout(r.get());
}
