#pragma once

#include "core/collection/TRbTree.h"
#include "core/collection/TVector.h"
#include "core/concurrency/Lock.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/services/ioserver/IoObject.h"
#include "core/system/LogDefs.h"
#include "core/system/LogOutput.h"

namespace Core {

class LogMsg;

// One named log module of the system logger: its own level for each output,
// and its level, the highest of them (-1 without outputs). Changed only under
// the system logger's lock.
class LogModule : public Object {
public:
    typedef TMap<TRef<IoObject>, Ref<LogOutput>> OutputMap;

    explicit LogModule(const StringValue& name) : m_name(name), m_level(LogDefs::DISABLED) {}
    ~LogModule() override;

    // Inserts the output at level, replacing an equal one; the module's level
    // rises to it if lower.
    void addIoObject(IoObject* io, LogDefs::Level level);
    void removeIoObject(IoObject* io);
    // The level of the output equal to io; then the module's level anew.
    void setLevel(IoObject* io, LogDefs::Level level);
    // Every output and the module to level.
    void setLevel(LogDefs::Level level);
    // The module's level for io; -1 when the module does not have it.
    LogDefs::Level getLevel(IoObject* io) const;

    // Writes the record to every output whose level takes it, rendering it
    // once. The outputs are copied under lock and written without it, so a
    // slow output never holds up the threads that log; an output's failure is
    // written to standard error and the others still get the record.
    void log(LogMsg* record, Lock& lock);

    const StringValue& getName() const { return m_name; }
    LogDefs::Level getLevel() const { return m_level; }
    const OutputMap& getOutputs() const { return m_outputs; }

private:
    void recomputeLevel();

    StringValue m_name;
    OutputMap m_outputs;
    LogDefs::Level m_level;
};

}  // namespace Core
