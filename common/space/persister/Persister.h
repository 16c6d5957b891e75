#pragma once

#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/model/ObjectHandler.h"

class Space;
class SpaceComponents;

// The persister attached to a persisted space. Only what the space's node
// manager needs to start a load after a restart is here yet: the loading
// and load-failed flags and the request to load.
class Persister : public Core::Object {
public:
    ~Persister() override;

    // Set just before a load is asked for; cleared when its result arrives.
    bool isLoading() const { return m_isLoading; }
    void setLoading(bool on) { m_isLoading = on; }
    // Whether the last load failed.
    bool isLoadFailed() const { return m_isLoadFailed; }
    void setLoadFailed(bool on) { m_isLoadFailed = on; }

    // Asks for the space's data to be loaded; the results go to the
    // receiver (the space's actor). Answers the error of posting.
    virtual Core::Ref<Core::Exception> handleLoad(Core::ObjectHandler* receiver);

    // Attachment: the space's actor initialises it with the space it
    // serves; the persister companion's actor opens it when it is attached
    // and closes it when it is detached.
    virtual Core::Ref<Core::Exception> initialize(SpaceComponents* components, Space* space);
    virtual Core::Ref<Core::Exception> open();
    virtual Core::Ref<Core::Exception> close();
    // Drops what the persister keeps of the space's current data, so that
    // a recovery loads it afresh.
    virtual Core::Ref<Core::Exception> reset();
    Space* getSpace() const { return m_space; }
    bool isOpen() const { return m_open; }

private:
    bool m_isLoading = false;
    bool m_isLoadFailed = false;
    Space* m_space = nullptr;  // not held: the persister lives inside the space's life
    bool m_open = false;
};
