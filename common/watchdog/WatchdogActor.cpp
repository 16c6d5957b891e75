#include "common/watchdog/WatchdogActor.h"

#include <ostream>
#include <sstream>
#include <string>

#include "common/watchdog/Watchdog.h"
#include "core/collection/TreeMap.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"

namespace {

const char* const INTERVAL_SIGNAL = "watchdog.interval";

}  // namespace

WatchdogActor::WatchdogActor() : m_watchdog(nullptr), m_interval(0) {}

WatchdogActor::~WatchdogActor() { shutdown(); }

Core::Ref<Core::Exception> WatchdogActor::initialize(Watchdog* watchdog) {
    m_watchdog = watchdog;
    setModuleName(watchdog->getName());
    setThreadName(watchdog->getName());
    Core::Ref<Core::Exception> err = start();
    if (err) {
        err->addExceptionFrame(Core::StringValue(), XQ_FILE, __LINE__, Core::StringValue(__func__));
        return err;
    }
    Core::Ref<Core::TreeMap> signal(new Core::TreeMap());
    signal->insert(Core::Value("name"), Core::Value(INTERVAL_SIGNAL));
    m_timer = new Core::Timer(this, signal.get(), 0);
    m_interval = watchdog->getInterval();
    return m_timer->start(m_interval, false);
}

void WatchdogActor::shutdown() {
    // The thread first, so that no scan re-arms the timer after it is
    // disarmed; then the timer, whose handler reference is this actor.
    (void)stop();
    if (m_timer) {
        m_timer->cancel();
        m_timer = nullptr;
    }
}

void WatchdogActor::processObject(Core::Object* object) {
    auto* map = dynamic_cast<Core::Map*>(object);
    const Core::Value* name = map ? map->getValue(Core::Value("name")) : nullptr;
    if (name && name->getString() &&
        std::string(name->getString()->c_str()) == INTERVAL_SIGNAL) {
        if (m_watchdog) m_watchdog->scanForExpiration();
        // A refusal means the watchdog is going away; nothing to re-arm.
        if (m_timer) (void)m_timer->start(m_interval, false);
        return;
    }
    std::ostringstream dump;
    if (object) object->streamOut(dump, Core::FORMAT_EXPANDED, 0);
    XQ_LOG(m_moduleName, Core::LogDefs::ERROR,
           "[" << Core::CoreErrors::BAD_OBJECT << "] \n" << dump.str());
}

void WatchdogActor::streamOut(std::ostream& out, Core::Format format, int indent) const {
    std::string I(static_cast<size_t>(indent < 0 ? 0 : indent), '\t');
    out << I << "<WatchdogActor>\n";
    Core::Actor::streamOut(out, format, indent + 1);
    out << "\n" << I << "</WatchdogActor>";
}
