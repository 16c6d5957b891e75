#include "core/system/EventLogger.h"

#include <cstdio>
#include <sstream>

#include "core/collection/TVector.h"
#include "core/lang/CoreErrors.h"
#include "core/system/LogMsg.h"
#include "core/system/SysLogger.h"

namespace Core {

EventLogger::EventLogger() : m_lock(new Mutex()), m_aggregateLevel(LogDefs::DISABLED) {}

EventLogger::~EventLogger() { stop(); }

void EventLogger::log(const StringValue& module, LogDefs::Level level, LogDefs::Format format,
                      const char* file, int line, const char* function, const std::string& text) {
    Ref<LogMsg> record(new LogMsg(module, level, format, file, line, function, text));
    logMsg(record.get());
}

void EventLogger::logMsg(LogMsg* record) {
    if (!record) return;
    Ref<Exception> err = handleObject(record, 0);
    if (err) Log::writeError(err);
}

bool EventLogger::isLogEnabled(const StringValue&, LogDefs::Level level) const {
    // The aggregate is -1 exactly while no file is added (or every file is
    // at -1), so one comparison answers.
    const int32_t aggregate = m_aggregateLevel.load(std::memory_order_relaxed);
    return LogDefs::admits(aggregate, level);
}

void EventLogger::addFileIo(FileIo* io, LogDefs::Level level) {
    if (!io) return;
    LockGuard guard(m_lock.get());
    m_files.insert(io->getFileName(), Ref<Pair>(new Pair(Value(static_cast<Object*>(io)),
                                                         Value(static_cast<int32_t>(level)))));
    setAggregateLevel();
}

void EventLogger::setLogLevel(const StringValue& name, LogDefs::Level level) {
    LockGuard guard(m_lock.get());
    Ref<Pair>* entry = m_files.find(name);
    if (!entry) return;
    (*entry)->setSecond(Value(static_cast<int32_t>(level)));
    setAggregateLevel();
}

bool EventLogger::ioObjectExists(const StringValue& name) const {
    LockGuard guard(m_lock.get());
    return m_files.find(name) != nullptr;
}

LogDefs::Level EventLogger::getLogLevel(const StringValue& name) const {
    LockGuard guard(m_lock.get());
    const Ref<Pair>* entry = m_files.find(name);
    return entry ? static_cast<LogDefs::Level>((*entry)->getSecond().getInt32())
                 : LogDefs::DISABLED;
}

void EventLogger::setAggregateLevel() {
    LockGuard guard(m_lock.get());
    int32_t level = LogDefs::DISABLED;
    for (FileMap::ConstIter it = m_files.begin(); it != m_files.end(); ++it)
        if (it.value()->getSecond().getInt32() > level) level = it.value()->getSecond().getInt32();
    m_aggregateLevel.store(level, std::memory_order_relaxed);
}

void EventLogger::processObject(Object* object) {
    LogMsg* record = dynamic_cast<LogMsg*>(object);
    if (record) {
        Blob* text = record->getMsg();
        if (!text) return;
        // Copied under the lock, written without it: a slow file never holds
        // up the threads that ask isLogEnabled or add files.
        TVector<Ref<FileIo>> targets;
        {
            LockGuard guard(m_lock.get());
            for (FileMap::ConstIter it = m_files.begin(); it != m_files.end(); ++it) {
                if (!LogDefs::admits(it.value()->getSecond().getInt32(), record->getLevel()))
                    continue;
                FileIo* file = dynamic_cast<FileIo*>(it.value()->getFirst().getObject());
                if (file) targets.push_back(Ref<FileIo>::share(file));
            }
        }
        for (uint64_t i = 0; i < targets.size(); ++i) {
            Ref<Exception> err = targets[i]->output(text);
            if (err) Log::writeError(err);
        }
        return;
    }
    std::ostringstream text;
    text << "[" << CoreErrors::BAD_OBJECT << "] \n";
    if (object) object->streamOut(text, FORMAT_EXPANDED, 0);
    if (Log::isEnabled(StringValue::getEmptyString(), LogDefs::ERROR))
        Log::write(StringValue::getEmptyString(), LogDefs::ERROR, "EventLogger", __LINE__,
                   "processObject", text.str());
}

}  // namespace Core
