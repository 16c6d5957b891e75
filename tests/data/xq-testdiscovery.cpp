// A discovery plug-in for the transport factory tests. It reports what the
// factory did to it through the configuration map the test hands over:
// "test.calls" counts entry-point calls, "test.factory_set" is set by
// setFactory, "test.started" and "test.stopped" by start and stop; with
// "test.fail" set the entry point refuses, with "test.fail_start" start does.

#include "core/collection/Map.h"
#include "core/lang/CoreErrors.h"
#include "core/services/transport/TransportErrors.h"
#include "core/services/transport/base/Transport.h"

namespace {

class TestDiscoveryTransport : public Core::Transport {
public:
    explicit TestDiscoveryTransport(Core::Map* configuration)
        : Core::Transport(SERVICE_MULTICAST), m_configuration(Core::Ref<Core::Map>::share(configuration)) {}

    void setFactory(Core::Factory*) override {
        m_configuration->insert(Core::Value("test.factory_set"), Core::Value(true));
    }
    Core::Ref<Core::Exception> initialize(Core::Map*) override { return nullptr; }
    Core::Ref<Core::Exception> start() override {
        if (m_configuration->isExist(Core::Value("test.fail_start")))
            return XQ_ERROR(Core::TransportErrors::MULTICAST_ERROR, "start refused by configuration");
        m_configuration->insert(Core::Value("test.started"), Core::Value(true));
        return nullptr;
    }
    Core::Ref<Core::Exception> pause() override { return nullptr; }
    Core::Ref<Core::Exception> resume() override { return nullptr; }
    Core::Ref<Core::Exception> stop() override {
        m_configuration->insert(Core::Value("test.stopped"), Core::Value(true));
        return nullptr;
    }

private:
    Core::Ref<Core::Map> m_configuration;
};

}  // namespace

extern "C" void createTransport(Core::Ref<Core::Exception>& err, Core::Ref<Core::Transport>& out,
                                Core::Map* configuration) {
    const Core::Value* calls = configuration->getValue(Core::Value("test.calls"));
    configuration->insert(Core::Value("test.calls"), Core::Value(calls ? calls->getInt32() + 1 : 1));
    if (configuration->isExist(Core::Value("test.fail"))) {
        err = XQ_ERROR(Core::TransportErrors::MULTICAST_ERROR, "refused by configuration");
        return;
    }
    out = new TestDiscoveryTransport(configuration);
}
