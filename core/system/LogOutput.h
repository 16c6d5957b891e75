#pragma once

#include "core/lang/Object.h"
#include "core/services/ioserver/IoObject.h"
#include "core/system/LogDefs.h"

namespace Core {

// One output with its level, in the system logger's table of registered
// outputs or in a module's. The output is not counted here: the key of the
// map that holds this entry keeps it alive.
class LogOutput : public Object {
public:
    LogOutput(IoObject* io, LogDefs::Level level) : m_io(io), m_level(level) {}
    ~LogOutput() override;

    IoObject* getIoObject() const { return m_io; }
    LogDefs::Level getLevel() const { return m_level; }
    void setLevel(LogDefs::Level level) { m_level = level; }

private:
    IoObject* m_io;
    LogDefs::Level m_level;
};

}  // namespace Core
