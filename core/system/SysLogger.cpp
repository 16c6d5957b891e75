#include "core/system/SysLogger.h"

#include <cstdio>
#include <sstream>

#include "core/lang/CoreErrors.h"
#include "core/system/FileIo.h"
#include "core/system/LogMsg.h"
#include "core/system/StdIo.h"

namespace Core {

namespace {

TRef<IoObject> keyOf(IoObject* io) { return TRef<IoObject>(Ref<IoObject>::share(io)); }

}  // namespace

SysLogger::SysLogger() : m_lock(new Mutex()), m_aggregateLevel(LogDefs::DISABLED) {}

SysLogger::~SysLogger() { stop(); }

void SysLogger::log(const StringValue& module, LogDefs::Level level, LogDefs::Format format,
                    const char* file, int line, const char* function, const std::string& text) {
    Ref<LogMsg> record(new LogMsg(module, level, format, file, line, function, text));
    logMsg(record.get());
}

void SysLogger::logMsg(LogMsg* record) {
    if (!record) return;
    Ref<Exception> err = handleObject(record, 0);
    if (err) Log::writeError(err);
}

Ref<LogModule> SysLogger::findModule(const StringValue& name) const {
    LockGuard guard(m_lock.get());
    const Ref<LogModule>* module = m_modules.find(name);
    return module ? *module : Ref<LogModule>();
}

bool SysLogger::isLogEnabled(const StringValue& module, LogDefs::Level level) const {
    if (m_aggregateLevel.load(std::memory_order_relaxed) < level) return false;
    // The module's level is read under the lock too: other threads change it.
    LockGuard guard(m_lock.get());
    const Ref<LogModule>* found = m_modules.find(module);
    // A module at DISABLED takes nothing, not even a record "at" DISABLED.
    return found && LogDefs::admits((*found)->getLevel(), level);
}

void SysLogger::addModule(const StringValue& name) {
    LockGuard guard(m_lock.get());
    if (!m_modules.find(name)) {
        Ref<LogModule> module(new LogModule(name));
        for (OutputMap::Iter it = m_outputs.begin(); it != m_outputs.end(); ++it)
            module->addIoObject(it.key().get(), it.value()->getLevel());
        m_modules.insert(name, module);
    }
    setAggregateLevel();
}

void SysLogger::removeModule(const StringValue& name) {
    LockGuard guard(m_lock.get());
    m_modules.erase(name);
    setAggregateLevel();
}

void SysLogger::addIoObject(IoObject* io, LogDefs::Level level) {
    if (!io) return;
    LockGuard guard(m_lock.get());
    m_outputs.insert(keyOf(io), Ref<LogOutput>(new LogOutput(io, level)));
    for (ModuleMap::Iter it = m_modules.begin(); it != m_modules.end(); ++it)
        it.value()->addIoObject(io, level);
    setAggregateLevel();
}

void SysLogger::removeIoObject(IoObject* io) {
    if (!io) return;
    LockGuard guard(m_lock.get());
    for (ModuleMap::Iter it = m_modules.begin(); it != m_modules.end(); ++it)
        it.value()->removeIoObject(io);
    m_outputs.erase(keyOf(io));
    setAggregateLevel();
}

bool SysLogger::removeIoObjectInstance(IoObject* io) {
    if (!io) return false;
    LockGuard guard(m_lock.get());
    OutputMap::Node* node = m_outputs.findNode(keyOf(io));
    if (!node || node->key().get() != io) return false;
    removeIoObject(io);
    return true;
}

bool SysLogger::ioObjectExists(IoObject* io) const {
    if (!io) return false;
    LockGuard guard(m_lock.get());
    return m_outputs.find(keyOf(io)) != nullptr;
}

IoObject* SysLogger::getFileIoObject(const StringValue& name) const {
    LockGuard guard(m_lock.get());
    for (OutputMap::ConstIter it = m_outputs.begin(); it != m_outputs.end(); ++it) {
        FileIo* file = dynamic_cast<FileIo*>(it.key().get());
        if (file && file->getFileName() == name) return file;
    }
    return nullptr;
}

void SysLogger::setLevel(IoObject* io, LogDefs::Level level) {
    if (!io) return;
    LockGuard guard(m_lock.get());
    Ref<LogOutput>* output = m_outputs.find(keyOf(io));
    if (!output) return;
    (*output)->setLevel(level);
    for (ModuleMap::Iter it = m_modules.begin(); it != m_modules.end(); ++it)
        it.value()->setLevel(io, level);
    setAggregateLevel();
}

void SysLogger::setLevel(LogDefs::Level level) {
    LockGuard guard(m_lock.get());
    for (ModuleMap::Iter it = m_modules.begin(); it != m_modules.end(); ++it)
        it.value()->setLevel(level);
    setAggregateLevel();
}

void SysLogger::setLevel(const StringValue& module, LogDefs::Level level) {
    LockGuard guard(m_lock.get());
    Ref<LogModule>* found = m_modules.find(module);
    if (!found) return;
    (*found)->setLevel(level);
    setAggregateLevel();
}

void SysLogger::setLevel(const StringValue& module, IoObject* io, LogDefs::Level level) {
    if (!io) return;
    LockGuard guard(m_lock.get());
    Ref<LogModule>* found = m_modules.find(module);
    if (!found) return;
    (*found)->setLevel(io, level);
    setAggregateLevel();
}

void SysLogger::setFileLevel(LogDefs::Level level) {
    LockGuard guard(m_lock.get());
    TVector<IoObject*> files;
    for (OutputMap::Iter it = m_outputs.begin(); it != m_outputs.end(); ++it)
        if (dynamic_cast<FileIo*>(it.key().get())) files.push_back(it.key().get());
    for (uint64_t i = 0; i < files.size(); ++i) setLevel(files[i], level);
}

void SysLogger::setConsoleLevel(LogDefs::Level level) { setLevel(StdIo::instance(), level); }

LogDefs::Level SysLogger::getLevel(IoObject* io) const {
    if (!io) return LogDefs::DISABLED;
    LockGuard guard(m_lock.get());
    const Ref<LogOutput>* output = m_outputs.find(keyOf(io));
    return output ? (*output)->getLevel() : LogDefs::DISABLED;
}

LogDefs::Level SysLogger::getConsoleLevel() const { return getLevel(StdIo::instance()); }

LogDefs::Level SysLogger::getLevel(const StringValue& module) const {
    LockGuard guard(m_lock.get());
    const Ref<LogModule>* found = m_modules.find(module);
    return found ? (*found)->getLevel() : static_cast<LogDefs::Level>(-2);
}

LogDefs::Level SysLogger::getLevel(const StringValue& module, IoObject* io) const {
    LockGuard guard(m_lock.get());
    const Ref<LogModule>* found = m_modules.find(module);
    return found ? (*found)->getLevel(io) : LogDefs::DISABLED;
}

void SysLogger::setAggregateLevel() {
    LockGuard guard(m_lock.get());
    int32_t level = LogDefs::DISABLED;
    for (ModuleMap::ConstIter it = m_modules.begin(); it != m_modules.end(); ++it)
        if (it.value()->getLevel() > level) level = it.value()->getLevel();
    m_aggregateLevel.store(level, std::memory_order_relaxed);
}

void SysLogger::processObject(Object* object) {
    LogMsg* record = dynamic_cast<LogMsg*>(object);
    if (record) {
        // A record of a module removed since it was logged is dropped.
        Ref<LogModule> module = findModule(record->getModule());
        if (module) module->log(record, *m_lock);
        return;
    }
    std::ostringstream text;
    text << "[" << CoreErrors::BAD_OBJECT << "] \n";
    if (object) object->streamOut(text, FORMAT_EXPANDED, 0);
    if (Log::isEnabled(StringValue::getEmptyString(), LogDefs::ERROR))
        Log::write(StringValue::getEmptyString(), LogDefs::ERROR, "SysLogger", __LINE__,
                   "processObject", text.str());
}

}  // namespace Core
