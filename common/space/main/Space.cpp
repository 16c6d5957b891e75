#include "common/space/main/Space.h"

const Core::Type Space::TYPE("Space");

Space::Space(const Core::StringValue& name) : m_name(name) {}

Space::~Space() = default;

bool Space::isSystemSpaceName(const Core::StringValue& name) {
    return !name.isEmpty() && name.c_str()[0] == '$';
}
