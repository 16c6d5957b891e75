#include "core/lang/SharedLib.h"

#include <dlfcn.h>

#include "core/lang/CoreErrors.h"

namespace Core {

namespace {

// The loader's text for the last failure on this thread; empty when it has
// none (dlsym may return null for a symbol whose value is null).
StringValue lastLoaderError() {
    const char* text = dlerror();
    return StringValue(text ? text : "");
}

}  // namespace

SharedLib::SharedLib(const StringValue& name) : m_name(name), m_handle(nullptr) {}

SharedLib::~SharedLib() { unloadLibrary(); }

StringValue SharedLib::getFileName(const StringValue& name) {
    return StringValue("lib") + name + StringValue(".so");
}

Ref<Exception> SharedLib::loadLibrary() {
    const StringValue file = getFileName(m_name);
    m_handle = dlopen(file.c_str(), RTLD_NOW);
    if (!m_handle) {
        return XQ_ERROR(CoreErrors::LIBRARY_LOAD_FAILURE,
                        StringValue("library=") + m_name + StringValue(", error=") + lastLoaderError());
    }
    return nullptr;
}

Ref<Exception> SharedLib::getFunctionAddress(void*& address, const StringValue& function) {
    dlerror();  // a stale text must not be reported for this call
    address = dlsym(m_handle, function.c_str());
    if (!address) {
        return XQ_ERROR(CoreErrors::GET_PROCESS_ADDRESS_FAILURE,
                        StringValue("function=") + function + StringValue(" error=") + lastLoaderError());
    }
    return nullptr;
}

Ref<Exception> SharedLib::unloadLibrary() {
    if (!m_handle) {
        return XQ_ERROR(CoreErrors::LIBRARY_UNLOAD_FAILURE,
                        StringValue("library=") + m_name + StringValue(" not yet loaded"));
    }
    if (dlclose(m_handle) != 0) {
        return XQ_ERROR(CoreErrors::LIBRARY_UNLOAD_FAILURE,
                        StringValue("library=") + m_name + StringValue(", error=") + lastLoaderError());
    }
    m_handle = nullptr;
    return nullptr;
}

}  // namespace Core
