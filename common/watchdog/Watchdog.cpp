#include "common/watchdog/Watchdog.h"

#include <ostream>
#include <string>

#include "core/concurrency/Lock.h"
#include "core/system/System.h"

const Core::StringValue Watchdog::NAME("watchdog");
std::atomic<Watchdog*> Watchdog::m_instance{nullptr};
Core::Mutex& Watchdog::m_lock = *new Core::Mutex();

Watchdog::Watchdog() : m_mutex(new Core::Mutex()), m_interval(INTERVAL_MS) {}

Watchdog::~Watchdog() {
    if (m_actor) m_actor->shutdown();
    Core::LockGuard guard(m_mutex.get());
    m_spaces.clear();
}

Watchdog* Watchdog::instance() {
    Watchdog* watchdog = m_instance.load();
    if (watchdog) return watchdog;
    Core::LockGuard guard(m_lock);
    watchdog = m_instance.load();
    if (!watchdog) {
        watchdog = new Watchdog();
        // Nobody could act on the error, and the watchdog must exist anyway.
        (void)watchdog->initialize();
        m_instance.store(watchdog);
    }
    return watchdog;
}

Core::Ref<Core::Exception> Watchdog::initialize() {
    m_name = NAME;
    Core::System::instance()->getSysLogger()->addModule(m_name);
    m_actor = new WatchdogActor();
    Core::Ref<Core::Exception> err = m_actor->initialize(this);
    if (err) {
        err->addExceptionFrame(Core::StringValue(), XQ_FILE, __LINE__, Core::StringValue(__func__));
        return err;
    }
    return nullptr;
}

Core::Ref<WatchedSpace> Watchdog::registerSpace(TimeoutTarget* space, WatchedSpace::Clock clock) {
    if (!space) return nullptr;
    Core::LockGuard guard(m_mutex.get());
    Core::Ref<WatchedSpace>& entry = m_spaces[space];
    if (!entry) entry = new WatchedSpace(space, std::move(clock));
    return entry;
}

void Watchdog::unregisterSpace(TimeoutTarget* space) {
    Core::LockGuard guard(m_mutex.get());
    m_spaces.erase(space);
}

size_t Watchdog::getSpaceCount() const {
    Core::LockGuard guard(m_mutex.get());
    return m_spaces.size();
}

void Watchdog::scanForExpiration() {
    Core::LockGuard guard(m_mutex.get());
    for (auto& entry : m_spaces) entry.second->scanForExpire();
}

void Watchdog::streamOut(std::ostream& out, Core::Format format, int indent) const {
    std::string I(static_cast<size_t>(indent < 0 ? 0 : indent), '\t');
    out << I << "<Watchdog>\n" << I << "\t<watchdog_actor>\n";
    if (m_actor) m_actor->streamOut(out, format, indent + 2);
    out << "\n" << I << "\t</watchdog_actor>\n" << I << "</Watchdog>";
}
