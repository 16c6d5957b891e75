#pragma once

#include <atomic>
#include <cstdint>

#include "common/ConfigKeys.h"
#include "common/ConfigPoller.h"
#include "common/DebugPort.h"
#include "core/collection/Map.h"
#include "core/concurrency/Mutex.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/String.h"
#include "core/lang/StringValue.h"
#include "core/perfmon/Monitor.h"
#include "core/system/LogDefs.h"

class Cli;
class MemberDef;
class MetaspaceManager;
class SiteDef;

// The process context: the one object of a process that every connection path
// reaches first. Created on first use by instance() and never destroyed, it
// owns the metaspace registry, the member command line, the debug port, the
// performance monitor, the process configuration map and the "Common" thread
// that polls the per-process configuration file "xq-config.txt" (see
// ConfigFile). Its configuration keys are those of ConfigKeys
// (Common::METASPACE_NAME and so on).
//
//   Common* common = Common::instance();           // never null
//   Core::Ref<Core::Map> config;
//   XQ_RETURN_IF_ERROR(Common::parseArgs(config, "-discovery tcp://h:7888"));
//   common->m_metaspaceManager ...                 // present after instance()
//
// One recursive lock, m_lock, serialises the creation and the switches of the
// debug port and of the performance monitor; the log set-up takes none.
class Common : public Core::Object, public ConfigKeys, private ConfigPoller::Client {
public:
    static const char* const PRODUCT_VERSION;  // what the monitor reports

    // The process context, created and initialised by the first call under
    // m_lock. An initialisation error is written to standard output and the
    // object stays partly set up; it is never retried. A call made during the
    // initialisation by the same thread gets the object being initialised.
    static Common* instance();
    // Only instance() calls it, once.
    Core::Ref<Core::Exception> initialize();

    // ---- Configuration maps (built by Config, MemberOptions, UrlParser) ----

    static Core::Ref<Core::Map> defaultConfig();
    // Fills m_config from the environment ("data_store" from XQ_DATA_STORE).
    void initConfig();
    // Member options as a map, one text or an argument vector; "-xq.debug.port"
    // switches this process's debug port on.
    static Core::Ref<Core::Exception> parseArgs(Core::Ref<Core::Map>& config, Core::Map* options);
    static Core::Ref<Core::Exception> parseArgs(Core::Ref<Core::Map>& config, const char* text);
    static Core::Ref<Core::Exception> parseArgs(Core::Ref<Core::Map>& config, int argc,
                                                char** argv);
    // A member's configuration from its definition; on success the
    // definition's process name becomes the process name.
    static Core::Ref<Core::Exception> createConfig(Core::Ref<Core::Map>& config,
                                                   const Core::StringValue& metaspaceName,
                                                   MemberDef* memberDef, SiteDef* siteDef);
    static int32_t parseMemberName(Core::Map* config, Core::String* text);
    static int32_t parseListen(Core::Map* config, Core::String* text);
    static int32_t parseDiscovery(Core::Map* config, Core::String* text);
    static int32_t parseRemoteDiscovery(Core::Map* config, Core::String* text);
    static int32_t parseRemoteListen(Core::Map* config, Core::String* text);
    static int32_t parseRouterListen(Core::Map* config, Core::String* text);
    static Core::StringValue getBaseVersion(const Core::StringValue& version);

    // ---- Log set-up: front ends over the system logger and event logger ----

    // The working directory followed by "/log".
    static Core::StringValue getDefaultLogFileDir();
    // "xq-<process id>.log" and "xq-events-<process id>.log".
    static Core::StringValue getDefaultLogFileName();
    static Core::StringValue getDefaultEventLogFileName();
    // Logs every module at level into file (the default name when empty), or
    // only sets the level of the file output already registered under that
    // name. A count below 1 fails with COMMAND_LINE_ARG_INVALID; a file that
    // cannot be opened gives its error and adds nothing.
    static Core::Ref<Core::Exception> enableFileLogging(const Core::StringValue& file,
                                                        Core::LogDefs::Level level, int32_t limit,
                                                        int32_t count, bool append);
    // Sets every file output to DISABLED; they stay registered. Never fails.
    static Core::Ref<Core::Exception> disableFileLogging();
    // Starts the event log in directory/file (defaults for empty texts; the
    // directory is created when missing) and replaces info with a map of
    // "file_name", "directory" and "log_level"; for a path already logged to
    // only sets its level and leaves info alone.
    static Core::Ref<Core::Exception> enableEventLogging(const Core::StringValue& directory,
                                                         const Core::StringValue& file,
                                                         Core::LogDefs::Level level,
                                                         Core::Ref<Core::Map>& info);

    // ---- Debug port and performance monitor, under m_lock ----

    // See DebugPort::enable; does nothing once the port is on or off for good.
    Core::Ref<Core::Exception> enableDebug(const Core::StringValue& portText);
    // Switches the debug port off for good; the "Common" thread then ends.
    Core::Ref<Core::Exception> disableDebug();
    // Creates the monitor, stopped, sampling into the metaspace registry.
    Core::Ref<Core::Exception> initPerformanceMonitor();
    // Starts or stops the monitor; a failure is logged under "perfmon" and
    // leaves the state as it was.
    void setEnablePerformanceMonitor(bool enable);
    bool isEnablePerformanceMonitor();

    // ---- Process name and connect-time settings ----

    // Whole names only: a reader never sees a partly replaced one.
    Core::StringValue getProcessName() const override;
    void setProcessName(const Core::StringValue& name);
    // The debug port the "Common" thread keeps trying to open; 0 for none.
    uint16_t getDebugPort() const { return m_debugPort.load(); }
    void setDebugPort(uint16_t port) { m_debugPort.store(port); }
    bool isCliEnabled() const { return m_cliEnabled.load(); }

    // ---- The "Common" thread ----

    // Replaces the thread by one that polls path after firstDelay and then
    // every interval ms; tests point it at a file of their own.
    Core::Ref<Core::Exception> restartPoller(const Core::StringValue& path, int32_t firstDelay,
                                             int32_t interval);
    // Ends the thread and waits for it.
    void stopPoller();
    // The current poller (null before initialisation got there).
    Core::Ref<ConfigPoller> getPoller() const;

    // Members that other subsystems use directly.
    Core::Ref<MetaspaceManager> m_metaspaceManager;
    Core::Ref<Cli> m_cli;
    Core::Ref<DebugPort> m_debug;
    // The process configuration; only initConfig fills it.
    Core::Ref<Core::Map> m_config;
    Core::Ref<Core::Monitor> m_monitor;

    static std::atomic<Common*> m_instance;
    // Recursive: the initialisation re-enters instance(). Made when the
    // library is loaded and never destroyed.
    static Core::Mutex& m_lock;

private:
    Common();
    ~Common() override;

    // The poller's client: lines of the configuration file that apply.
    void applyDebugPort(const Core::StringValue& portText) override;
    void applyCliEnable(bool enable) override;
    void afterPoll() override;
    bool isPollDone() const override;

    // Logs an error of a debug-port switch that no caller sees.
    static void logDebugError(const Core::Ref<Core::Exception>& err);
    static void debugPortHook(const Core::StringValue& port);

    Core::Ref<ConfigPoller> m_poller;
    Core::Ref<Core::Mutex> m_nameLock;  // m_processName and m_poller
    Core::StringValue m_processName;
    std::atomic<uint16_t> m_debugPort;
    // Written only by the "Common" thread.
    std::atomic<bool> m_cliEnabled;
    bool m_enablePerformanceMonitor;
};
