#pragma once

#include <cstdint>

#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/model/ObjectHandler.h"

class AsyncResponse;

// The metaspace's source of site-replication log numbers. Only the reading
// of an answer and a local counter are here yet; asking the global space
// asynchronously comes with the replication log.
class GlobalSpace : public Core::Object {
public:
    ~GlobalSpace() override;

    // The log number answered to an asynchronous request: an acknowledgement
    // carrying a map whose "log_num" holds it. A refusal that carries an
    // error takes the next number directly; one without an error, or an
    // acknowledgement without a number, is "bad_object".
    virtual Core::Ref<Core::Exception> extractLogNum(int64_t& logNum, AsyncResponse* response);
    // The next number, taken here.
    virtual Core::Ref<Core::Exception> nextLogNum(int64_t& logNum);
    // Asks for the next number; the answer goes to handler with closure.
    virtual Core::Ref<Core::Exception> nextLogNumAsync(Core::ObjectHandler* handler, Core::Object* closure);

private:
    int64_t m_lastLogNum = 0;
};
