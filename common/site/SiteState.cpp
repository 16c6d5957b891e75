#include "common/site/SiteState.h"

SiteState::~SiteState() = default;
