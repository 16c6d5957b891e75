#include <gtest/gtest.h>

#include <dlfcn.h>

#include "core/collection/HashMap.h"
#include "core/lang/CoreErrors.h"
#include "core/services/transport/TransportErrors.h"
#include "core/services/transport/TransportFactory.h"

using namespace Core;

namespace {

Ref<HashMap> discovery(const char* name) {
    Ref<HashMap> config(new HashMap());
    if (name) config->insert(Value(TransportFactory::DISCOVERY_KEY), Value(name));
    return config;
}

// Whether the library is in the process now, without loading it.
bool isLoaded(const char* file) {
    void* handle = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

}  // namespace

TEST(TransportFactoryTest, LoadsAPluginOnceAndCallsItEachTime) {
    TransportFactory* factory = TransportFactory::instance();
    EXPECT_EQ(factory, TransportFactory::instance());

    Ref<HashMap> config = discovery("testdiscovery");
    Ref<Transport> first;
    Ref<Transport> second;
    ASSERT_FALSE(factory->createMcTransport(first, config.get()));
    ASSERT_FALSE(factory->createMcTransport(second, config.get()));
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->getService(), Transport::SERVICE_MULTICAST);
    EXPECT_EQ(config->getValue(Value("test.calls"))->getInt32(), 2);
    // The registry was handed over before the caller got the transport.
    EXPECT_TRUE(config->isExist(Value("test.factory_set")));
    EXPECT_TRUE(isLoaded("libxq-testdiscovery.so"));

    // The plug-in's own refusal comes back; the library stays cached and its
    // entry point is called again.
    config->insert(Value("test.fail"), Value(true));
    Ref<Transport> refused;
    Ref<Exception> err = factory->createMcTransport(refused, config.get());
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), TransportErrors::MULTICAST_ERROR);
    EXPECT_EQ(err->getTraceSize(), 2u);
    EXPECT_FALSE(refused);
    EXPECT_EQ(config->getValue(Value("test.calls"))->getInt32(), 3);
}

TEST(TransportFactoryTest, MissingLibraryAndMissingEntryPointFail) {
    TransportFactory* factory = TransportFactory::instance();
    struct Case {
        const char* name;  // discovery name; null: key absent
        StringValue cause;
        const char* message;
    };
    const Case cases[] = {
        {"nosuchplugin", CoreErrors::LIBRARY_LOAD_FAILURE, "library=xq-nosuchplugin, error="},
        {nullptr, CoreErrors::LIBRARY_LOAD_FAILURE, "library=xq-, error="},
        {"testnoentry", CoreErrors::GET_PROCESS_ADDRESS_FAILURE, "function=createTransport error="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(absent)");
        // Asked twice: a failure is not cached either way.
        for (int round = 0; round < 2; ++round) {
            Ref<HashMap> config = discovery(c.name);
            Ref<Transport> out;
            Ref<Exception> err = factory->createMcTransport(out, config.get());
            ASSERT_TRUE(err);
            EXPECT_EQ(err->getRootCause(), c.cause);
            EXPECT_EQ(err->getRootMsg().str().rfind(c.message, 0), 0u) << err->getRootMsg();
            EXPECT_FALSE(out);
        }
    }
    // A library without the entry point is not left loaded.
    EXPECT_FALSE(isLoaded("libxq-testnoentry.so"));
}

TEST(TransportFactoryTest, UnicastTransportIsTheTcpTransport) {
    Ref<HashMap> config(new HashMap());
    Ref<Transport> transport;
    ASSERT_FALSE(TransportFactory::instance()->createUcTransport(transport, config.get()));
    ASSERT_TRUE(transport);
    EXPECT_EQ(transport->getService(), Transport::SERVICE_UNICAST);
    // Each call makes a new one.
    Ref<Transport> other;
    ASSERT_FALSE(TransportFactory::instance()->createUcTransport(other, config.get()));
    EXPECT_NE(transport.get(), other.get());
}

TEST(TransportFactoryTest, DiscoveryNamesThatCouldNameAPathAreRefused) {
    const char* names[] = {"../../tmp/evil", "/tmp/x", "a.b", "zan pgm", "x\n", "testdiscovery.so"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Ref<HashMap> config = discovery(name);
        Ref<Transport> out;
        Ref<Exception> err = TransportFactory::instance()->createMcTransport(out, config.get());
        ASSERT_TRUE(err);
        EXPECT_EQ(err->getRootCause(), CoreErrors::INVALID_ARG);
        EXPECT_FALSE(out);
    }
    EXPECT_FALSE(TransportFactory::isValidPluginName(StringValue(std::string("zanpgm\0/x", 9))));
    EXPECT_TRUE(TransportFactory::isValidPluginName("zan_pgm-2"));
    EXPECT_TRUE(TransportFactory::isValidPluginName(""));
}
