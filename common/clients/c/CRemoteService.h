#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "common/space/main/InvokeService.h"

// The C interface's invocation service, always present. Invocables are
// registered by name; until the C callbacks exist, no asynchronous caller
// can be told, so every notify reports that no callback is available.
class CRemoteService : public InvokeService {
public:
    // Runs with the context of the request and fills result.
    using Invocable = std::function<Core::Ref<Core::Exception>(Core::Ref<Core::Map>& result, Space* space,
                                                               Core::Map* context)>;

    static CRemoteService* instance();

    // Replaces a registration of the same name; an empty function removes it.
    void registerInvocable(const std::string& name, Invocable invocable);

    Core::Ref<Core::Exception> invoke(Core::Ref<Core::Map>& result, Space* space,
                                      InvokeMemberReq* request) override;
    Core::Ref<Core::Exception> invoke(Core::Ref<Core::Map>& result, Space* space,
                                      InvokeKeyReq* request) override;
    Core::Ref<Core::Exception> notifySpaceResult(Core::Exception* error, Core::Map* closure) override;
    Core::Ref<Core::Exception> notifySpaceResult(Core::Tuple* tuple, Core::Map* closure) override;
    Core::Ref<Core::Exception> notifySpaceResultList(Core::ResultList* results, Core::Map* closure) override;
    Core::Ref<Core::Exception> notifyInvokeResult(InvocationResult* result, Core::Map* closure) override;
    Core::Ref<Core::Exception> notifyInvokeResultList(Core::ResultList* results, Core::Map* closure) override;
    Core::Ref<Core::Exception> close() override { return nullptr; }

private:
    Core::Ref<Core::Exception> run(Core::Ref<Core::Map>& result, Space* space, const Core::StringValue& name,
                                   Core::Map* context);

    std::mutex m_lock;
    std::map<std::string, Invocable> m_invocables;
};
