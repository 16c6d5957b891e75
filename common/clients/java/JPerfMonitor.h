#pragma once

#include "core/collection/Map.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"

// The Java virtual machine's figures in the performance monitor's samples,
// when the grid library runs inside a Java process. Only static operations;
// no instance is made. Nothing is ready until the Java side has been loaded
// and has found its monitor class, which a process without Java never does.
class JPerfMonitor : public Core::Object {
public:
    // Whether the Java monitor class was found when the Java side loaded.
    static bool isReady();
    // The monitor's data callback: adds the virtual machine's figures to a
    // sample's map (nothing while not ready); a null map means that no more
    // samples come.
    static Core::Ref<Core::Exception> collectInfo(Core::Map* data);

private:
    JPerfMonitor() = delete;
};
