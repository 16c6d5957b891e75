#pragma once

#include "core/lang/Blob.h"
#include "core/lang/Exception.h"
#include "core/services/ioserver/IoManager.h"
#include "core/services/ioserver/IoObject.h"

// The member command interpreter: it reads the lines of the console and of
// every debug-port connection. The process context owns the one interpreter
// and makes it the session handler of the debug I/O server; whether console
// lines are read at all is the process context's switch, not this one's.
//
// The commands themselves are not here yet: lines are taken and dropped.
class Cli : public Core::IoManager {
public:
    // Becomes the console's input handler.
    Cli();
    // Leaves the console when it still hands its lines here.
    ~Cli() override;

    void addIoObject(Core::IoObject* io) override;
    void removeIoObject(Core::IoObject* io) override;
    Core::Ref<Core::Exception> handleInput(Core::IoObject* source, Core::Blob* line) override;
};
