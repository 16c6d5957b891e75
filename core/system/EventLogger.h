#pragma once

#include <atomic>
#include <string>

#include "core/collection/Pair.h"
#include "core/collection/TRbTree.h"
#include "core/concurrency/Mutex.h"
#include "core/lang/StringValue.h"
#include "core/model/Actor.h"
#include "core/system/FileIo.h"
#include "core/system/LogDefs.h"
#include "core/system/Logger.h"

namespace Core {

// The process's event logger: writes method-trace events, one JSON object a
// line, to its event files. It has no modules: a record's module is only
// printed, and every file whose level takes the record's level gets it.
// Until a file is added nothing is enabled, so traces cost one test.
//
//   Ref<FileIo> events(new FileIo("/var/log/xq.events", 1, -1, 1, true));
//   XQ_RETURN_IF_ERROR(events->openFile(true));
//   System::instance()->getEventLogger()->addFileIo(events.get(), LogDefs::INFO);
class EventLogger : public Actor, public Logger {
public:
    // File name -> Pair(the FileIo as an object value, its level as int32).
    typedef TMap<StringValue, Ref<Pair>> FileMap;

    EventLogger();
    // Stops the thread first: it calls this object's overrides.
    ~EventLogger() override;

    // Queues a record at priority 0; a refusal is written to standard error.
    void log(const StringValue& module, LogDefs::Level level, LogDefs::Format format,
             const char* file, int line, const char* function, const std::string& text) override;
    void logMsg(LogMsg* record) override;
    // Whether some event file takes the level; the module is not looked at.
    bool isLogEnabled(const StringValue& module, LogDefs::Level level) const override;

    // Adds the file under its path at level, replacing one of the same path.
    void addFileIo(FileIo* io, LogDefs::Level level);
    // Sets the level of the file of that path; no change without one.
    void setLogLevel(const StringValue& name, LogDefs::Level level);
    bool ioObjectExists(const StringValue& name) const;
    // The level of the file of that path; -1 without one.
    LogDefs::Level getLogLevel(const StringValue& name) const;
    LogDefs::Level getAggregateLevel() const {
        return static_cast<LogDefs::Level>(m_aggregateLevel.load());
    }

    // On the logger's thread: writes a record to every file that takes it.
    void processObject(Object* object) override;

private:
    void setAggregateLevel();

    Ref<Mutex> m_lock;
    FileMap m_files;
    std::atomic<int32_t> m_aggregateLevel;
};

}  // namespace Core
