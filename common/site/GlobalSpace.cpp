#include "common/site/GlobalSpace.h"

#include "common/space/main/SpaceErrors.h"

GlobalSpace::~GlobalSpace() = default;

Core::Ref<Core::Exception> GlobalSpace::nextLogNumAsync(Core::ObjectHandler*, Core::Object*) {
    return XQ_ERROR(SpaceErrors::SITE_NOT_ROUTED, "the global log counter is not set up");
}

Core::Ref<Core::Exception> GlobalSpace::backupPut(Core::Tuple*) { return Core::Ref<Core::Exception>(); }
