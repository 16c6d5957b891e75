#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/collection/Map.h"
#include "core/lang/Exception.h"
#include "core/lang/StringValue.h"

// What a membership component does with the messages, timer maps and
// requests whose handlers it does not have yet: it notes their names, in
// order, and reports success, so that the actor's dispatch can be complete
// before every handler is. Noted on the membership actor's thread, read from
// any thread.
class PendingHandlers {
public:
    PendingHandlers() = default;
    PendingHandlers(const PendingHandlers&) = delete;
    PendingHandlers& operator=(const PendingHandlers&) = delete;

    Core::Ref<Core::Exception> note(const Core::StringValue& name);
    std::vector<std::string> names() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_names;
};
