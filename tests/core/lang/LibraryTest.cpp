#include "core/lang/SharedLib.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "core/algorithms/Lookup3.h"
#include "core/lang/CoreErrors.h"

using Core::Ref;
using Core::SharedLib;

// The test libraries (tests/data) sit in a directory that this program's
// library search path names, so the loader finds them by short name.

namespace {

// Success, or the failure with its whole trace.
::testing::AssertionResult ok(const Ref<Core::Exception>& error) {
    if (!error) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << error->toString();
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST(LibraryTest, LoadsByShortNameFindsAndUnloads) {
    Ref<SharedLib> lib(new SharedLib("xqtestlib"));
    EXPECT_FALSE(lib->isLoaded());
    ASSERT_TRUE(ok(lib->loadLibrary()));
    EXPECT_TRUE(lib->isLoaded());

    void* address = nullptr;
    ASSERT_TRUE(ok(lib->getFunctionAddress(address, "xqTestAnswer")));
    ASSERT_NE(nullptr, address);
    EXPECT_EQ(42, reinterpret_cast<int (*)()>(address)());

    // The file the loader opened is the one the name maps to.
    void* same = dlopen("libxqtestlib.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, same);
    dlclose(same);

    EXPECT_TRUE(ok(lib->unloadLibrary()));
    EXPECT_FALSE(lib->isLoaded());
    EXPECT_EQ(nullptr, dlopen("libxqtestlib.so", RTLD_NOW | RTLD_NOLOAD));

    // A second unload has nothing to close.
    Ref<Core::Exception> again = lib->unloadLibrary();
    ASSERT_TRUE(again);
    EXPECT_EQ(Core::CoreErrors::LIBRARY_UNLOAD_FAILURE, again->getRootCause());
    EXPECT_EQ("library=xqtestlib not yet loaded", again->getRootMsg().str());
}

TEST(LibraryTest, LoadFailuresNameTheLibrary) {
    struct Case {
        const char* name;
        const char* inLoaderText;  // what the loader's own text must mention
    } cases[] = {
        {"xq-zanpgm", "libxq-zanpgm.so"},       // the short name's file
        {"", "lib.so"},                         // an empty name still maps
        {"xqtestmissing", "xqUndefinedSymbol"},  // bound at load, not at first call
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        Ref<SharedLib> lib(new SharedLib(tc.name));
        Ref<Core::Exception> error = lib->loadLibrary();
        ASSERT_TRUE(error);
        EXPECT_EQ(Core::CoreErrors::LIBRARY_LOAD_FAILURE, error->getRootCause());
        const std::string msg = error->getRootMsg().str();
        EXPECT_TRUE(startsWith(msg, std::string("library=") + tc.name + ", error=")) << msg;
        EXPECT_NE(std::string::npos, msg.find(tc.inLoaderText)) << msg;
        EXPECT_EQ("SharedLib.cpp", error->getTrace()[0]->getFile().str());
        EXPECT_EQ("loadLibrary", error->getTrace()[0]->getFunction().str());
        EXPECT_FALSE(lib->isLoaded());
    }
    EXPECT_EQ("libxq-zanpgm.so", SharedLib::getFileName("xq-zanpgm").str());
}

TEST(LibraryTest, MissingSymbolAndUnloadWithoutLoad) {
    Ref<SharedLib> lib(new SharedLib("xqtestlib"));
    // Never loaded: unloading fails, and so would nothing in the destructor.
    Ref<Core::Exception> error = lib->unloadLibrary();
    ASSERT_TRUE(error);
    EXPECT_EQ(Core::CoreErrors::LIBRARY_UNLOAD_FAILURE, error->getRootCause());
    EXPECT_TRUE(endsWith(error->getRootMsg().str(), " not yet loaded"));
    EXPECT_EQ("unloadLibrary", error->getTrace()[0]->getFunction().str());

    ASSERT_TRUE(ok(lib->loadLibrary()));
    void* address = &error;
    error = lib->getFunctionAddress(address, "xqNoSuchFunction");
    ASSERT_TRUE(error);
    EXPECT_EQ(nullptr, address);
    EXPECT_EQ(Core::CoreErrors::GET_PROCESS_ADDRESS_FAILURE, error->getRootCause());
    const std::string msg = error->getRootMsg().str();
    EXPECT_TRUE(startsWith(msg, "function=xqNoSuchFunction error=")) << msg;
    EXPECT_NE(std::string::npos, msg.find("undefined symbol")) << msg;
    EXPECT_EQ("getFunctionAddress", error->getTrace()[0]->getFunction().str());
    // Released here with the library still open: the destructor closes it.
}

TEST(LibraryTest, LookupBeforeLoadSearchesTheProcess) {
    Ref<SharedLib> lib(new SharedLib("xqtestlib"));
    void* address = nullptr;
    ASSERT_TRUE(ok(lib->getFunctionAddress(address, "hashlittle2")));
    EXPECT_EQ(reinterpret_cast<void*>(&hashlittle2), address);
}

}  // namespace
