#pragma once

#include <atomic>
#include <string>

#include "core/collection/TRbTree.h"
#include "core/concurrency/Mutex.h"
#include "core/lang/StringValue.h"
#include "core/model/Actor.h"
#include "core/services/ioserver/IoObject.h"
#include "core/system/LogDefs.h"
#include "core/system/LogModule.h"
#include "core/system/LogOutput.h"
#include "core/system/Logger.h"

namespace Core {

// The process's text logger. It keeps the named modules and the registered
// outputs (console, log files, debug connections) with a level for each
// output in each module. A log call only builds a record and queues it; the
// logger's own thread renders it once and writes it to the outputs of its
// module that take its level, so no component waits for a file.
//
// Levels: the registered level of an output is what new modules get.
// setLevel(io, ...), setFileLevel and setConsoleLevel change it and every
// module; setLevel(level) and setLevel(module, ...) change modules only.
//
// Every operation may be called from any thread; all but log and
// isLogEnabled run under one recursive lock.
class SysLogger : public Actor, public Logger {
public:
    typedef TMap<StringValue, Ref<LogModule>> ModuleMap;
    typedef TMap<TRef<IoObject>, Ref<LogOutput>> OutputMap;

    SysLogger();
    // Stops the thread first: it calls this object's overrides.
    ~SysLogger() override;

    // Queues a record at priority 0; a refusal (the logger is stopping) is
    // written to standard error and the record dropped.
    void log(const StringValue& module, LogDefs::Level level, LogDefs::Format format,
             const char* file, int line, const char* function, const std::string& text) override;
    void logMsg(LogMsg* record) override;
    // True when the module exists and its level is at least level. Below the
    // aggregate level it answers without the lock.
    bool isLogEnabled(const StringValue& module, LogDefs::Level level) const override;

    // Adds the module with every registered output at its registered level.
    void addModule(const StringValue& name);
    void removeModule(const StringValue& name);
    // Registers the output at level (replacing an equal one: a file compares
    // by its path) and gives it to every module at that level.
    void addIoObject(IoObject* io, LogDefs::Level level);
    void removeIoObject(IoObject* io);
    // Removes the output only when io itself is the registered one, not an
    // equal output that has replaced it; true when removed.
    bool removeIoObjectInstance(IoObject* io);
    bool ioObjectExists(IoObject* io) const;
    // The registered file output of that path, or null; no new reference.
    IoObject* getFileIoObject(const StringValue& name) const;

    void setLevel(IoObject* io, LogDefs::Level level);
    void setLevel(LogDefs::Level level);
    void setLevel(const StringValue& module, LogDefs::Level level);
    void setLevel(const StringValue& module, IoObject* io, LogDefs::Level level);
    void setFileLevel(LogDefs::Level level);
    void setConsoleLevel(LogDefs::Level level);

    // The registered level; -1 when the output is not registered.
    LogDefs::Level getLevel(IoObject* io) const;
    LogDefs::Level getConsoleLevel() const;
    // The module's level; -2 when there is no such module.
    LogDefs::Level getLevel(const StringValue& module) const;
    // The level of one output in one module; -1 when either is missing.
    LogDefs::Level getLevel(const StringValue& module, IoObject* io) const;
    LogDefs::Level getAggregateLevel() const {
        return static_cast<LogDefs::Level>(m_aggregateLevel.load());
    }
    void setAggregateLevel();

    // On the logger's thread: writes a record to its module's outputs.
    void processObject(Object* object) override;

private:
    Ref<LogModule> findModule(const StringValue& name) const;

    ModuleMap m_modules;
    OutputMap m_outputs;
    Ref<Mutex> m_lock;
    // The highest level of any module; read without the lock as a fast
    // rejection.
    std::atomic<int32_t> m_aggregateLevel;
};

}  // namespace Core
