#include "common/admin/server/AdminListener.h"

#include "common/metaspace/Metaspace.h"
#include "core/system/Log.h"

namespace {

class AdminReceiver : public Core::Actor {
public:
    ~AdminReceiver() override { stop(); }

protected:
    void processObject(Core::Object* object) override {
        XQ_LOG(getModuleName(), Core::LogDefs::FINE,
               "admin requests are not served yet, dropped "
                   << (object ? object->getCommonType().getName() : "null"));
    }
};

}  // namespace

AdminListener::AdminListener(const Core::StringValue& name) : m_name(name) {}

AdminListener::~AdminListener() { stop(); }

Core::Ref<Core::Exception> AdminListener::initialize(Metaspace* metaspace, Core::Transport*,
                                                     Core::Dispatcher* dispatcher) {
    stop();
    m_name = (metaspace ? metaspace->getName() : Core::StringValue()) +
             Core::StringValue(".$AdminClient");
    m_actor = new AdminReceiver();
    m_actor->setModuleName(m_name);
    m_actor->setThreadName(m_name);
    m_dispatcher = Core::Ref<Core::Dispatcher>::share(dispatcher);
    if (m_dispatcher) m_dispatcher->attachReceiver(Core::Value::fromString(m_name), m_actor.get(), 0);
    XQ_RETURN_IF_ERROR(m_actor->start());
    return nullptr;
}

void AdminListener::stop() {
    if (m_dispatcher && m_actor) m_dispatcher->detachReceiver(Core::Value::fromString(m_name), m_actor.get());
    m_dispatcher = nullptr;
    if (m_actor) m_actor->stop();
}
