#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/model/Actor.h"

class SpaceManager;
namespace Core {
class Tuple;
}

// The listener a system space keeps on its own records: it hears every put
// and take applied to this member's copy of the space (a member that seeds
// a replicated system space holds a copy of every record), and the copies
// a member receives when it starts seeding late, and hands each change to
// the member's space manager on its own thread, so no space actor ever
// waits on the manager. A space whose records are kept in this process
// posts its changes directly. Named after its space with ".listener".
class SystemSpaceListener : public Core::Actor {
public:
    enum Kind : int32_t { PUT = 0, TAKE = 1 };

    // One change of a record: the record stored (put) or removed (take),
    // and for a put the record it replaced, if any.
    class Event : public Core::Object {
    public:
        Event(Kind kind, Core::Object* record, Core::Object* replaced)
            : m_kind(kind),
              m_record(Core::Ref<Core::Object>::share(record)),
              m_replaced(Core::Ref<Core::Object>::share(replaced)) {}
        Kind m_kind;
        Core::Ref<Core::Object> m_record;
        Core::Ref<Core::Object> m_replaced;
    };

    explicit SystemSpaceListener(const Core::StringValue& spaceName);
    ~SystemSpaceListener() override;

    // The manager told of the changes; not counted: the manager owns the
    // space that owns this listener, and stops it before it goes.
    void setSpaceManager(SpaceManager* manager) { m_manager.store(manager); }
    SpaceManager* getSpaceManager() const { return m_manager.load(); }

    // Posts a change; a listener that has stopped drops it.
    void post(Kind kind, Core::Object* record, Core::Object* replaced);

    // The key fields of the space's records, which tell a copy this member
    // receives for the first time from one it already held.
    void setKeyFields(const std::vector<std::string>& fields) { m_keyFields = fields; }

    // Changes handled so far, for callers that wait for one to be through.
    uint64_t getHandledCount() const { return m_handled.load(); }

    void processObject(Core::Object* object) override;

protected:
    // The record a stored tuple of the space holds; none when it cannot be
    // read (the change is then passed over).
    virtual Core::Ref<Core::Object> decode(Core::Tuple* tuple) {
        (void)tuple;
        return nullptr;
    }
    virtual void onPut(Core::Object* record, Core::Object* replaced) { (void)record, (void)replaced; }
    virtual void onTake(Core::Object* record) { (void)record; }
    // A manager's failure, logged and passed over.
    void logFailure(const Core::Ref<Core::Exception>& err) const;

    Core::StringValue m_spaceName;

private:
    // Events of the space: puts, takes, and copies that came by sync.
    void processSpaceEvent(Core::Object* object);
    std::string keyOf(Core::Tuple* tuple) const;

    std::atomic<SpaceManager*> m_manager{nullptr};
    std::vector<std::string> m_keyFields;
    // The keys this member holds a copy of, as far as this listener has
    // heard; the listener's thread only.
    std::set<std::string> m_held;
    std::atomic<uint64_t> m_handled{0};
};
