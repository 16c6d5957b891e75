#pragma once

#include "core/collection/Map.h"
#include "core/concurrency/Mutex.h"
#include "core/concurrency/Semaphore.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"

// A request of an application or metaspace thread to the metaspace's actors:
// the request map and one result slot (an error or an answer). The thread
// that made it waits on it without a time limit until it is given back.
class MetaspaceRequest : public Core::Semaphore {
public:
    explicit MetaspaceRequest(Core::Map* request);
    ~MetaspaceRequest() override;

    Core::Map* getRequest() const { return m_request.get(); }
    // The "name" of the request map; empty when it has none.
    Core::StringValue getName() const;

    // The result, or null while there is none.
    Core::Ref<Core::Object> getResponse() const;
    // Stores the result unless one is there already; true when stored.
    bool setResponseIfEmpty(Core::Object* response);
    // Drops whatever result is there: for the requests whose success is
    // answered with no result, whatever was set before.
    void clearResponse();

    // Waits until the request is given back.
    Core::Ref<Core::Exception> block();

private:
    Core::Ref<Core::Map> m_request;
    Core::Ref<Core::Mutex> m_lock;
    Core::Ref<Core::Object> m_response;
};
