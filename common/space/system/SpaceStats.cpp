#include "common/space/system/SpaceStats.h"

SpaceStats::~SpaceStats() = default;

const char* const SpaceStats::STAT_SPACE_NAME = "space_name";
const char* const SpaceStats::STAT_MEMBER_ID = "member_id";
const char* const SpaceStats::STAT_SEEDER_ORIG_COUNT = "original_count";
