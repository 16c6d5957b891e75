#include "common/remote/RemoteClientInfo.h"

RemoteClientInfo::~RemoteClientInfo() = default;
