#pragma once

#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

namespace Core {

// A shared library of the system, opened by its short name: "xq-foo" is the
// file "libxq-foo.so", found on the loader's usual search path. Every symbol
// is bound at load, so a plug-in with an unresolved symbol fails here and not
// at its first call. One thread creates, loads and uses a loader; there is no
// lock.
class SharedLib : public Object {
public:
    explicit SharedLib(const StringValue& name);
    // Unloads; a failure (or nothing loaded) is dropped.
    ~SharedLib() override;

    // Opens the file again on each call and keeps the newest handle.
    Ref<Exception> loadLibrary();
    // The symbol's address, or null with an error. Before any load the
    // process's global symbol scope is searched.
    Ref<Exception> getFunctionAddress(void*& address, const StringValue& function);
    Ref<Exception> unloadLibrary();

    const StringValue& getName() const { return m_name; }
    bool isLoaded() const { return m_handle != nullptr; }
    // "lib" + name + ".so".
    static StringValue getFileName(const StringValue& name);

private:
    StringValue m_name;
    void* m_handle;
};

}  // namespace Core
