#pragma once

#include <cstdint>
#include <string>

#include "core/lang/Blob.h"
#include "core/lang/Exception.h"
#include "core/lang/StringValue.h"

// The per-process configuration file "xq-config.txt": lines of blank-separated
// key and value tokens that switch the debug port and console input of running
// processes. A line whose first character is "#" is a comment. A line applies
// to this process when its "pname" names it, when its "pid" is "*", or when
// its "pid" is this process's id; a line that applies hands its "debug.port"
// and then its "cli.enable" to the handler. Later lines override earlier ones.
//
//   # open a console on every process, then switch input on for one of them
//   pid * debug.port 9000-9010
//   pname agent1 cli.enable true
//
// The file is only honoured when it belongs to the process's user and cannot
// be written by the group or by others: whoever may write it may open a
// command console on the process.
class ConfigFile {
public:
    static const char* const FILE_NAME;       // "xq-config.txt"
    static const char* const PID_KEY;         // "pid"
    static const char* const PNAME_KEY;       // "pname"
    static const char* const DEBUG_PORT_KEY;  // "debug.port"
    static const char* const CLI_ENABLE_KEY;  // "cli.enable"
    static const char* const ANY_PID;         // "*"

    // What the lines that apply to this process ask for.
    class Handler {
    public:
        virtual ~Handler();
        // A "debug.port" value: one port or a range, as the debug port reads it.
        virtual void applyDebugPort(const Core::StringValue& portText) = 0;
        // A "cli.enable" value that reads as a boolean.
        virtual void applyCliEnable(bool enable) = 0;
    };

    // The whole file with one NUL after it. Refused unless it is a regular
    // file (not reached through a symbolic link, whose target the owner check
    // would be about), owned by the effective user and writable by nobody
    // else: "permission_denied" naming the path and the reason. A file that
    // cannot be opened or read gives "file_open_failure".
    static Core::Ref<Core::Exception> read(const Core::StringValue& path,
                                           Core::Ref<Core::Blob>& content);

    // Applies every line of the text in file order (lines cut at "\n"; empty
    // ones disappear). pidText is the process id in decimal. Returns how many
    // lines applied.
    static int32_t apply(const char* text, const Core::StringValue& processName,
                         const Core::StringValue& pidText, Handler& handler);
    // One line without its line end; true when it applied to this process.
    // A last key without a value is dropped; the pairs before it count. A
    // "cli.enable" value other than true, false, 1 or 0 (any case) is ignored.
    static bool applyLine(const std::string& line, const Core::StringValue& processName,
                          const Core::StringValue& pidText, Handler& handler);
};
