#include "common/space/main/RequestManager.h"

RequestManager::~RequestManager() = default;

Core::Ref<Core::Exception> RequestManager::revisitRequests() { return Core::Ref<Core::Exception>(); }
