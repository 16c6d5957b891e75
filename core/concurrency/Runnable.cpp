#include "core/concurrency/Runnable.h"

namespace Core {

void Runnable::streamRunnable(std::ostream&, Format, int) const {}

void Runnable::streamJson(std::ostream&, int, bool) const {}

Runnable::~Runnable() = default;

}  // namespace Core
