#include "common/space/persister/PersistReq.h"

PersistReq::~PersistReq() = default;
