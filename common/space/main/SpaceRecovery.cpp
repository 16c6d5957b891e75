// The space's request to recover its data, handed to its actor.
#include "common/space/main/Space.h"

#include "core/collection/HashMap.h"

Core::Ref<Core::Exception> Space::handleRecover(const Core::StringValue& spaceName, int policy, bool keepFiles,
                                                int quorum) {
    Core::Ref<Core::HashMap> request(new Core::HashMap());
    request->insert(Core::Value("name"), Core::Value("space.recover_space"));
    request->insert(Core::Value("space_name"), Core::Value::fromString(spaceName));
    request->insert(Core::Value("recovery_policy"), Core::Value(static_cast<int32_t>(policy)));
    request->insert(Core::Value("keep_files"), Core::Value(keepFiles));
    request->insert(Core::Value("quorum_size"), Core::Value(static_cast<int32_t>(quorum)));
    return postToActor(request.get(), 0, "handleRecover");
}
