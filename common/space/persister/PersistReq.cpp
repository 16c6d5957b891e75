#include "common/space/persister/PersistReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

PersistReq::~PersistReq() = default;

Core::Ref<Core::Exception> PersistReq::accept(SpaceReqVisitor* visitor) { return visitor->process(this); }
