#include "core/lang/ObjectProfiler.h"

#include <ostream>
#include <string>

namespace Core {

// Never freed: objects released during process exit still reach it.
Mutex* ObjectProfiler::m_lock = new Mutex();

void Object::addToProfiler() const { ObjectProfiler::instance()->addObject(this); }

void Object::removeFromProfiler() const { ObjectProfiler::instance()->removeObject(this); }

ObjectProfiler*& ObjectProfiler::getObjectProfiler() {
    static ObjectProfiler* s_instance = nullptr;
    return s_instance;
}

ObjectProfiler* ObjectProfiler::instance() {
    LockGuard guard(m_lock);
    ObjectProfiler*& profiler = getObjectProfiler();
    // Lives for the process, like the lock.
    if (!profiler) profiler = new ObjectProfiler();
    return profiler;
}

bool ObjectProfiler::isProfiling() const { return Object::m_isProfiling.load(std::memory_order_relaxed); }

void ObjectProfiler::startProfiling() {
    LockGuard guard(m_lock);
    reset();
    Object::m_isProfiling.store(true, std::memory_order_relaxed);
}

void ObjectProfiler::stopProfiling() {
    LockGuard guard(m_lock);
    Object::m_isProfiling.store(false, std::memory_order_relaxed);
}

void ObjectProfiler::reset() {
    LockGuard guard(m_lock);
    m_objects.clear();
}

void ObjectProfiler::addObject(const Object* object) {
    LockGuard guard(m_lock);
    m_objects.insert(object);
}

void ObjectProfiler::removeObject(const Object* object) {
    LockGuard guard(m_lock);
    m_objects.erase(object);
}

uint64_t ObjectProfiler::size() const {
    LockGuard guard(m_lock);
    return m_objects.size();
}

void ObjectProfiler::streamOut(std::ostream& out, Format, int indent) const {
    // Counted into standard strings, not system objects: while profiling is
    // on, every object made here would land in the set being walked.
    TMap<std::string, uint64_t> counts;
    {
        LockGuard guard(m_lock);
        // Switched off, the set may hold objects freed since: they are no
        // longer forgotten at their release, so none of them is read.
        const bool live = Object::m_isProfiling.load(std::memory_order_relaxed);
        for (const Object* object : m_objects) {
            if (!live) break;
            const std::string name(object->getTypeName());
            uint64_t* count = counts.find(name);
            if (count)
                ++*count;
            else
                counts.insert(name, 1);
        }
    }
    writeIndent(out, indent);
    out << "<ObjectProfiler>\n";
    for (const auto& entry : counts) {
        writeIndent(out, indent);
        out << "\t<" << entry.m_key << "> " << entry.m_value << " </" << entry.m_key << ">\n";
    }
    writeIndent(out, indent);
    out << "</ObjectProfiler>";
}

}  // namespace Core
