#pragma once

namespace Core {

struct LogDefs {
    // A module or output set to a level takes every record of that level or
    // below; a higher level means more detail. DISABLED only ever stands as
    // the level of a module or output, which then takes nothing.
    enum Level : int {
        DISABLED = -1,
        FATAL = 0,
        ERROR = 1,
        WARNING = 2,
        INFO = 3,
        FINE = 4,
        FINER = 5,
        FINEST = 6,
    };

    // How a record is rendered: NORMAL the decorated text line, PLAIN the bare
    // text and a newline, EVENT one JSON object on one line.
    enum Format : int { NORMAL = 0, PLAIN = 1, EVENT = 2 };

    // Whether a module or output at this level takes a record of that level.
    static bool admits(int level, int recordLevel) {
        return level != DISABLED && level >= recordLevel;
    }

    // The name a record of this level is rendered with; "UNKNOWN" outside the
    // table.
    static const char* getLevelName(int level) {
        switch (level) {
            case DISABLED: return "DISABLED";
            case FATAL: return "FATAL";
            case ERROR: return "ERROR";
            case WARNING: return "WARNING";
            case INFO: return "INFO";
            case FINE: return "FINE";
            case FINER: return "FINER";
            case FINEST: return "FINEST";
            default: return "UNKNOWN";
        }
    }
};

}  // namespace Core
