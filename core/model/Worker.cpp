#include "core/model/Worker.h"

namespace Core {

Worker::Worker() = default;

Worker::~Worker() = default;

}  // namespace Core
