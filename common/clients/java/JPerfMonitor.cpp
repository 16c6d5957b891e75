#include "common/clients/java/JPerfMonitor.h"

bool JPerfMonitor::isReady() { return false; }

Core::Ref<Core::Exception> JPerfMonitor::collectInfo(Core::Map* /*data*/) { return nullptr; }
