#include "common/remote/client/RemoteMetaspace.h"

RemoteMetaspace::RemoteMetaspace() = default;

RemoteMetaspace::~RemoteMetaspace() = default;
