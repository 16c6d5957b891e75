#pragma once

#include <iosfwd>

#include "core/lang/Object.h"

namespace Core {

// What a thread runs. The dumps let a thread show what runs on it (an actor
// shows its queue).
class Runnable {
public:
    virtual void run() = 0;
    virtual void streamRunnable(std::ostream& out, Format format, int indent) const;
    virtual void streamJson(std::ostream& out, int indent, bool header) const;
    virtual ~Runnable();
};

}  // namespace Core
