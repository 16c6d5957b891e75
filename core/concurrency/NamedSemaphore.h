#pragma once

#include <semaphore.h>

#include <cstdint>

#include "core/concurrency/Resource.h"
#include "core/lang/StringValue.h"

namespace Core {

// A POSIX named semaphore, shared by name between objects and processes. The
// name is never unlinked: the system semaphore outlives this object.
class NamedSemaphore : public Resource {
public:
    // Opens the semaphore of that name, creating it owner-only with the initial
    // count when it does not exist. The last argument is not used.
    NamedSemaphore(const StringValue& name, int32_t count, int32_t unused = 0);
    ~NamedSemaphore() override;

    // "signal_timeout" when no unit came in time; a semaphore that could not be
    // opened gives "object_not_initialized".
    Ref<Exception> take(int32_t timeout) override;
    void give() override;
    // The current value, or -1 when it cannot be read.
    int32_t getCount() const;

    bool isOpen() const { return m_osSem != nullptr; }
    const StringValue& getName() const { return m_name; }

private:
    sem_t* m_osSem;
    StringValue m_name;
};

}  // namespace Core
