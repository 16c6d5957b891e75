#include "common/space/persister/Persister.h"

Persister::~Persister() = default;

Core::Ref<Core::Exception> Persister::handleLoad(Core::ObjectHandler*) { return Core::Ref<Core::Exception>(); }
