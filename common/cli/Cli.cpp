#include "common/cli/Cli.h"

#include "core/system/StdIo.h"

Cli::Cli() { Core::StdIo::instance()->setInputHandler(this); }

Cli::~Cli() {
    Core::StdIo* console = Core::StdIo::instance();
    if (console->getInputHandler() == this) console->setInputHandler(nullptr);
}

void Cli::addIoObject(Core::IoObject* /*io*/) {}

void Cli::removeIoObject(Core::IoObject* /*io*/) {}

Core::Ref<Core::Exception> Cli::handleInput(Core::IoObject* /*source*/, Core::Blob* /*line*/) {
    return nullptr;
}
