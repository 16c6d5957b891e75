#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/collection/Pair.h"
#include "core/collection/TRbTree.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

namespace Core {

// Named stopwatches: the milliseconds between a start and a stop of each
// name. Each name keeps a pair of start time (first) and stop time (second).
// No lock; meant for one thread.
class Profiler : public Object {
public:
    Profiler();
    ~Profiler() override;

    // Sets the name's start time; the stop time stays as it was (0 for a new
    // name).
    void start(const StringValue& name);
    // Sets the stop time of a started name; an unknown name is ignored.
    void stop(const StringValue& name);
    // Stop minus start; 0 for an unknown name, and a negative number for a
    // name started but never stopped.
    int64_t getElapsedTime(const StringValue& name) const;

    // Writes nothing.
    void streamOut(std::ostream& out, Format format, int indent) const override;

protected:
    // The monotonic clock in milliseconds; a seam for tests.
    virtual int64_t now() const;

private:
    TMap<StringValue, Ref<Pair>> m_times;
};

}  // namespace Core
