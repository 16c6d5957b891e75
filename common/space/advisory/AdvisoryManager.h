#pragma once

#include <atomic>
#include <cstdint>

#include "core/collection/Map.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/services/transport/base/Dispatcher.h"

class AdvisorySpace;
class Gmp;
class Metaspace;

// The metaspace's advisory manager. The membership layer only hands it on to
// its callers; the system spaces give it its work. Until they exist it keeps
// its name and level and publishes nothing.
class AdvisoryManager : public Core::Object {
public:
    static const int32_t DEFAULT_LEVEL = 3;

    AdvisoryManager();
    ~AdvisoryManager() override;

    // Takes the metaspace's name followed by ".$advisory.manager" as its log
    // module. Never fails.
    Core::Ref<Core::Exception> initialize(Metaspace* metaspace, Gmp* gmp,
                                          Core::Dispatcher* dispatcher, Core::Map* config);

    const Core::StringValue& getName() const { return m_name; }
    int32_t getAdvisoryLevel() const { return m_level.load(); }
    void setAdvisoryLevel(int32_t level) { m_level.store(level); }
    // Holds the advisory space, releasing the one held before.
    void setAdvisorySpace(AdvisorySpace* space);
    AdvisorySpace* getAdvisorySpace() const;

private:
    Core::StringValue m_name;
    std::atomic<int32_t> m_level;
    Core::Ref<Core::Object> m_advisorySpace;
};
