#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/services/basic/MemberId.h"
#include "core/services/basic/ResourceId.h"

// A space request as the entry store keeps it on a key: by its request id,
// with its route, retry flag and the age the outstanding-request scan counts.
// The space request messages implement it.
class StoreRequest : public Core::Object {
public:
    virtual Core::ResourceId* getRequestId() const = 0;
    // Received from another member: the store may keep the request itself.
    virtual bool hasConnection() const = 0;
    virtual Core::Ref<StoreRequest> cloneRequest() const = 0;
    // The message's type name, for log lines.
    virtual const char* getTypeName() const = 0;
    // False for a request without a route.
    virtual bool hasRoute() const = 0;
    // The members on the route whose position still counts.
    virtual std::vector<Core::MemberId> getRouteMembers() const = 0;
    // Sets the member's route position to -1: it no longer counts on the route.
    virtual void dropFromRoute(const Core::MemberId& member) = 0;
    virtual void streamOutRoute(std::ostream& out) const = 0;
    // A put request (the miss rule of a space that forgets old values).
    virtual bool isPut() const { return false; }

    // The space requests keep their own flag.
    virtual bool isRetry() const { return m_isRetry; }
    virtual void setRetry(bool retry) { m_isRetry = retry; }
    int32_t getAge() const { return m_age; }
    void setAge(int32_t age) { m_age = age; }

private:
    bool m_isRetry = false;
    int32_t m_age = 0;
};
