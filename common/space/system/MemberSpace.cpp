#include "common/space/system/MemberSpace.h"

MemberSpace::MemberSpace() = default;

MemberSpace::~MemberSpace() = default;

Core::Ref<Core::Exception> MemberSpace::processMemberEvent(MemberEvent*) { return nullptr; }
