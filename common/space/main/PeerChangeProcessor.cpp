#include "common/space/main/PeerChangeProcessor.h"

PeerChangeProcessor::~PeerChangeProcessor() = default;

Core::Ref<Core::Exception> PeerChangeProcessor::completeJoin() { return Core::Ref<Core::Exception>(); }

Core::Ref<Core::Exception> PeerChangeProcessor::completeLeave() { return Core::Ref<Core::Exception>(); }
