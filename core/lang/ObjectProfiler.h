#pragma once

#include <iosfwd>

#include "core/collection/TRbTree.h"
#include "core/concurrency/Mutex.h"
#include "core/lang/Object.h"

namespace Core {

// Records every object created while profiling is on and forgets it at its
// final release, so that an operator can count the live objects of each
// class. Recording holds plain pointers, no references.
//
// Not an Object itself: the root constructor calls into it, and a counted
// profiler would record its own construction.
class ObjectProfiler {
public:
    // The process-wide instance, created empty on first use.
    static ObjectProfiler* instance();
    // The variable that holds the instance.
    static ObjectProfiler*& getObjectProfiler();

    bool isProfiling() const;
    // Empties the set, then switches recording on: the set then holds exactly
    // the objects created since and still alive.
    void startProfiling();
    // Switches recording (and forgetting) off; the set is kept, and objects
    // released afterwards stay listed until the next start.
    void stopProfiling();
    void reset();

    void addObject(const Object* object);
    void removeObject(const Object* object);
    uint64_t size() const;

    // One line per class, "<name> count </name>", ordered by the class's
    // run-time type name; the format is ignored. While profiling is off the
    // dump has no lines: the kept set may name objects freed since.
    void streamOut(std::ostream& out, Format format, int indent) const;

    // Guards the set; made by this unit's static initialiser (before it runs
    // the operations go without it). Recursive: startProfiling resets under
    // it.
    static Mutex* m_lock;

private:
    ObjectProfiler() = default;

    TSet<const Object*> m_objects;
};

}  // namespace Core
