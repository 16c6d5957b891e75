#pragma once

#include "core/lang/Blob.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/services/ioserver/IoObject.h"

namespace Core {

// The receiver of console input and the keeper of console end points (the
// member command line). The I/O server tells it when a console comes and
// goes, and sets it as each console's input handler, so every complete line a
// client types arrives at handleInput. All three calls come from the I/O
// server's own thread, one at a time.
class IoManager : public Object, public InputHandler {
public:
    ~IoManager() override;

    // A new end point exists; the manager takes a reference if it keeps it.
    virtual void addIoObject(IoObject* io) = 0;
    // The end point is gone (its connection closed); called once for each
    // end point that was added.
    virtual void removeIoObject(IoObject* io) = 0;
    // One line from source: its text without the line end, NUL-terminated.
    // An error is logged by the caller; the console stays open.
    Ref<Exception> handleInput(IoObject* source, Blob* line) override = 0;
};

}  // namespace Core
