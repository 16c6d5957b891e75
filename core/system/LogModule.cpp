#include "core/system/LogModule.h"

#include "core/system/Log.h"
#include "core/system/LogMsg.h"

namespace Core {

LogModule::~LogModule() = default;

void LogModule::addIoObject(IoObject* io, LogDefs::Level level) {
    m_outputs.insert(TRef<IoObject>(Ref<IoObject>::share(io)),
                     Ref<LogOutput>(new LogOutput(io, level)));
    if (level > m_level) m_level = level;
}

void LogModule::removeIoObject(IoObject* io) {
    m_outputs.erase(TRef<IoObject>(Ref<IoObject>::share(io)));
    recomputeLevel();
}

void LogModule::setLevel(IoObject* io, LogDefs::Level level) {
    Ref<LogOutput>* output = m_outputs.find(TRef<IoObject>(Ref<IoObject>::share(io)));
    if (output) (*output)->setLevel(level);
    recomputeLevel();
}

void LogModule::setLevel(LogDefs::Level level) {
    for (OutputMap::Iter it = m_outputs.begin(); it != m_outputs.end(); ++it)
        it.value()->setLevel(level);
    m_level = level;
}

LogDefs::Level LogModule::getLevel(IoObject* io) const {
    const Ref<LogOutput>* output = m_outputs.find(TRef<IoObject>(Ref<IoObject>::share(io)));
    return output ? (*output)->getLevel() : LogDefs::DISABLED;
}

void LogModule::recomputeLevel() {
    LogDefs::Level level = LogDefs::DISABLED;
    for (OutputMap::ConstIter it = m_outputs.begin(); it != m_outputs.end(); ++it)
        if (it.value()->getLevel() > level) level = it.value()->getLevel();
    m_level = level;
}

void LogModule::log(LogMsg* record, Lock& lock) {
    Blob* text = record->getMsg();
    if (!text) return;
    TVector<Ref<IoObject>> targets;
    {
        LockGuard guard(lock);
        for (OutputMap::ConstIter it = m_outputs.begin(); it != m_outputs.end(); ++it)
            if (LogDefs::admits(it.value()->getLevel(), record->getLevel()))
                targets.push_back(it.key());
    }
    for (uint64_t i = 0; i < targets.size(); ++i) {
        Ref<Exception> err = targets[i]->output(text);
        if (err) Log::writeError(err);
    }
}

}  // namespace Core
