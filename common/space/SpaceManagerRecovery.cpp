// The space manager's recoveries from data stores, handed to its recovery
// manager once the system spaces are there.
#include "common/space/SpaceManager.h"

#include "common/space/RecoveryManager.h"

Core::Ref<Core::Exception> SpaceManager::recover(int recoveryPolicy, bool keepFiles, int quorumSize,
                                                 int threadCount, bool recoveryAsync) {
    XQ_RETURN_IF_ERROR(checkSystemSpaces());
    RecoveryManager* recovery = prepareRecoveryManager();
    XQ_RETURN_IF_ERROR(recovery->recover(recoveryPolicy, keepFiles, quorumSize, threadCount, recoveryAsync));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::recoverSpace(const Core::StringValue& name, int recoveryPolicy,
                                                      bool keepFiles, int quorumSize, bool recoveryAsync) {
    XQ_RETURN_IF_ERROR(checkSystemSpaces());
    RecoveryManager* recovery = prepareRecoveryManager();
    XQ_RETURN_IF_ERROR(recovery->recoverSpace(name, recoveryPolicy, keepFiles, quorumSize, recoveryAsync));
    return nullptr;
}
