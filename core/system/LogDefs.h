#pragma once

namespace Core {

struct LogDefs {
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
    // 0: the decorated line; 1: the bare text.
    enum Format : int { NORMAL = 0, RAW = 1 };
};

}  // namespace Core
