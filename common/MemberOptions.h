#pragma once

#include <functional>

#include "core/collection/Map.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

// Member options ("-discovery tcp://h:1", "-worker_thread_count 8", ...)
// turned into a configuration map. Each form replaces the caller's reference
// with a map that starts from Config::defaultConfig, then applies the options
// in the order the option map yields them; the text and argument-vector forms
// collect the options in an ordered map first, so they apply in ascending
// byte order of the option names and the last of repeated names wins.
//
// Every refusal is CommonErrors::COMMAND_LINE_ARG_INVALID with the message of
// the option's row; the reference then holds the partly built map.
class MemberOptions {
public:
    // Called for "-xq.debug.port" with the port text, at that point of the
    // walk; its outcome does not affect the options. The process context
    // passes one that switches its debug port on.
    using DebugPortHook = std::function<void(const Core::StringValue& port)>;

    // The map form: option names (leading "-" included) to values of any kind.
    static Core::Ref<Core::Exception> parseArgs(Core::Ref<Core::Map>& config, Core::Map* options,
                                                const DebugPortHook& debugPort = DebugPortHook());
    // The text form: tokens cut at blanks and newlines, taken in pairs. A
    // token left without a value fails, and the reference is left as it was.
    static Core::Ref<Core::Exception> parseArgs(Core::Ref<Core::Map>& config, const char* text,
                                                const DebugPortHook& debugPort = DebugPortHook());
    // The argument-vector form: argv[0] is the program name, the rest pairs.
    // An odd number of arguments fails without a message, leaving the
    // reference as it was.
    static Core::Ref<Core::Exception> parseArgs(Core::Ref<Core::Map>& config, int argc,
                                                char** argv,
                                                const DebugPortHook& debugPort = DebugPortHook());
};
