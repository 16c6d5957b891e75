#pragma once

// Lets a test make the system refuse new threads. One source of the test
// program defines XQ_DEFINE_THREAD_CREATE_FAULT before including this: that
// defines pthread_create for the whole program, and the core library's calls
// bind to it ahead of the C library's (and of a sanitizer's, which it
// forwards to).

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace XqTest {

// While above 0, each thread creation fails with EAGAIN and lowers it by one.
inline std::atomic<int> g_refuseThreads{0};

}  // namespace XqTest

#ifdef XQ_DEFINE_THREAD_CREATE_FAULT
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                              void* (*start)(void*), void* arg) noexcept {
    int left = XqTest::g_refuseThreads.load();
    while (left > 0) {
        if (XqTest::g_refuseThreads.compare_exchange_weak(left, left - 1)) return EAGAIN;
    }
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    return next(thread, attr, start, arg);
}
#endif
