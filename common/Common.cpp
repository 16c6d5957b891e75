#include "common/Common.h"

#include <iostream>
#include <string>

#include "common/BaseVersion.h"
#include "common/CommonErrors.h"
#include "common/Config.h"
#include "common/ConfigFile.h"
#include "common/MemberOptions.h"
#include "common/UrlParser.h"
#include "common/cli/Cli.h"
#include "common/clients/java/JPerfMonitor.h"
#include "common/metaspace/MetaspaceManager.h"
#include "common/space/main/MemberDef.h"
#include "common/watchdog/Watchdog.h"
#include "core/collection/HashMap.h"
#include "core/collection/TreeMap.h"
#include "core/concurrency/Lock.h"
#include "core/lang/CoreErrors.h"
#include "core/perfmon/MonitorErrors.h"
#include "core/services/file/Directory.h"
#include "core/services/file/FileUtils.h"
#include "core/services/transport/base/Msg.h"
#include "core/system/FileIo.h"
#include "core/system/Log.h"
#include "core/system/Process.h"
#include "core/system/StdIo.h"
#include "core/system/System.h"

const char* const Common::PRODUCT_VERSION = "2.1.5";
std::atomic<Common*> Common::m_instance{nullptr};
Core::Mutex& Common::m_lock = *new Core::Mutex();

namespace {

const Core::StringValue DEFAULT_MODULE;
const Core::StringValue COMMON_MODULE("common");
const Core::StringValue TRANSPORT_MODULE("transport");
const Core::StringValue JNI_MODULE("jni");
const Core::StringValue PERFMON_MODULE("perfmon");

// Set once instance() has finished the first initialisation, so that later
// calls need not take the lock; a thread racing the creation takes the lock
// and waits for it.
std::atomic<bool> g_ready{false};

// Subjects of the grid whose frames carry credentials: never dumped to a log.
const char* const CREDENTIAL_SUBJECTS[] = {
    "gmp.metaspace.authentication",
    "metaspace.remote.authentication",
};

// Data type of log files: the console's.
const Core::IoObject::DataType LOG_FILE_DATA_TYPE = 1;

Core::StringValue processIdText() {
    return Core::StringValue(std::to_string(static_cast<uint64_t>(Core::Process::getProcessId())));
}

}  // namespace

Common::Common()
    : m_nameLock(new Core::Mutex()),
      m_debugPort(0),
      m_cliEnabled(false),
      m_enablePerformanceMonitor(false) {}

Common::~Common() = default;

// ---- Creation ---------------------------------------------------------------

Common* Common::instance() {
    if (g_ready.load()) return m_instance.load();
    Core::LockGuard guard(m_lock);
    if (!m_instance.load()) {
        // Published before it is initialised: the initialisation reaches
        // instance() again on this thread and must get this object.
        Common* common = new Common();
        m_instance.store(common);
        Core::Ref<Core::Exception> err = common->initialize();
        if (err) std::cout << err->toString() << std::endl;
        g_ready.store(true);
    }
    return m_instance.load();
}

Core::Ref<Core::Exception> Common::initialize() {
    // Before any transport of this process can receive a frame.
    for (const char* subject : CREDENTIAL_SUBJECTS)
        Core::Msg::addSensitiveSubject(Core::StringValue(subject));
    Core::SysLogger* logger = Core::System::instance()->getSysLogger();
    Watchdog::instance();
    logger->addModule(DEFAULT_MODULE);
    logger->addModule(COMMON_MODULE);
    logger->addModule(TRANSPORT_MODULE);
    logger->addModule(JNI_MODULE);

    m_metaspaceManager = new MetaspaceManager();
    XQ_RETURN_IF_ERROR(instance()->initPerformanceMonitor());

    m_cli = new Cli();
    m_debug = new DebugPort(m_cli.get());
    m_config = new Core::TreeMap();
    initConfig();

    Core::Ref<ConfigPoller> poller(new ConfigPoller(this, ConfigFile::FILE_NAME,
                                                    ConfigPoller::FIRST_DELAY,
                                                    ConfigPoller::INTERVAL));
    {
        Core::LockGuard guard(m_nameLock.get());
        m_poller = poller;
    }
    XQ_RETURN_IF_ERROR(poller->start());
    return nullptr;
}

// ---- Configuration maps -----------------------------------------------------

Core::Ref<Core::Map> Common::defaultConfig() { return Config::defaultConfig(); }

void Common::initConfig() { Config::initConfig(m_config.get()); }

void Common::debugPortHook(const Core::StringValue& port) {
    logDebugError(instance()->enableDebug(port));
}

Core::Ref<Core::Exception> Common::parseArgs(Core::Ref<Core::Map>& config, Core::Map* options) {
    return MemberOptions::parseArgs(config, options, &Common::debugPortHook);
}

Core::Ref<Core::Exception> Common::parseArgs(Core::Ref<Core::Map>& config, const char* text) {
    return MemberOptions::parseArgs(config, text, &Common::debugPortHook);
}

Core::Ref<Core::Exception> Common::parseArgs(Core::Ref<Core::Map>& config, int argc,
                                             char** argv) {
    return MemberOptions::parseArgs(config, argc, argv, &Common::debugPortHook);
}

Core::Ref<Core::Exception> Common::createConfig(Core::Ref<Core::Map>& config,
                                                const Core::StringValue& metaspaceName,
                                                MemberDef* memberDef, SiteDef* siteDef) {
    XQ_RETURN_IF_ERROR(Config::createConfig(config, metaspaceName, memberDef, siteDef));
    instance()->setProcessName(memberDef->getProcessName());
    return nullptr;
}

int32_t Common::parseMemberName(Core::Map* config, Core::String* text) {
    return UrlParser::parseMemberName(config, text);
}

int32_t Common::parseListen(Core::Map* config, Core::String* text) {
    return UrlParser::parseListen(config, text);
}

int32_t Common::parseDiscovery(Core::Map* config, Core::String* text) {
    return UrlParser::parseDiscovery(config, text);
}

int32_t Common::parseRemoteDiscovery(Core::Map* config, Core::String* text) {
    return UrlParser::parseRemoteDiscovery(config, text);
}

int32_t Common::parseRemoteListen(Core::Map* config, Core::String* text) {
    return UrlParser::parseRemoteListen(config, text);
}

int32_t Common::parseRouterListen(Core::Map* config, Core::String* text) {
    return UrlParser::parseRouterListen(config, text);
}

Core::StringValue Common::getBaseVersion(const Core::StringValue& version) {
    return BaseVersion::getBaseVersion(version);
}

// ---- Log set-up -------------------------------------------------------------

Core::StringValue Common::getDefaultLogFileDir() {
    return Core::StringValue(Core::FileUtils::getCurrentDirectory().str() + "/log");
}

Core::StringValue Common::getDefaultLogFileName() {
    return Core::StringValue("xq-" + processIdText().str() + ".log");
}

Core::StringValue Common::getDefaultEventLogFileName() {
    return Core::StringValue("xq-events-" + processIdText().str() + ".log");
}

Core::Ref<Core::Exception> Common::enableFileLogging(const Core::StringValue& file,
                                                     Core::LogDefs::Level level, int32_t limit,
                                                     int32_t count, bool append) {
    if (count < 1)
        return XQ_ERROR(CommonErrors::COMMAND_LINE_ARG_INVALID,
                        "log file count needs to be greater than 1");
    XQ_LOG(COMMON_MODULE, Core::LogDefs::FINE,
           "file=[" << file << "], level=" << static_cast<int>(level) << ", limit=" << limit
                    << ", count=" << count << ", append=" << (append ? "true" : "false"));

    const Core::StringValue name = file.isEmpty() ? getDefaultLogFileName() : file;
    Core::SysLogger* logger = Core::System::instance()->getSysLogger();
    if (Core::IoObject* existing = logger->getFileIoObject(name)) {
        logger->setLevel(existing, level);
        return nullptr;
    }
    Core::Ref<Core::FileIo> output(new Core::FileIo(name, LOG_FILE_DATA_TYPE, limit, count, append));
    XQ_RETURN_IF_ERROR(output->openFile(true));
    logger->addIoObject(output.get(), level);
    return nullptr;
}

Core::Ref<Core::Exception> Common::disableFileLogging() {
    Core::System::instance()->getSysLogger()->setFileLevel(Core::LogDefs::DISABLED);
    return nullptr;
}

Core::Ref<Core::Exception> Common::enableEventLogging(const Core::StringValue& directory,
                                                      const Core::StringValue& file,
                                                      Core::LogDefs::Level level,
                                                      Core::Ref<Core::Map>& info) {
    const Core::StringValue dir = directory.isEmpty() ? getDefaultLogFileDir() : directory;
    if (!Core::Directory::isExists(dir)) {
        Core::Directory maker;
        if (!maker.create(dir))
            return XQ_ERROR(Core::CoreErrors::FILE_OPEN_FAILURE,
                            Core::StringValue("cannot create directory [" + dir.str() +
                                              "]  to output log file"));
    }
    const Core::StringValue name = file.isEmpty() ? getDefaultEventLogFileName() : file;
    const Core::StringValue path(dir.str() + "/" + name.str());

    Core::EventLogger* events = Core::System::instance()->getEventLogger();
    if (events->ioObjectExists(path)) {
        events->setLogLevel(path, level);
        return nullptr;
    }
    Core::Ref<Core::FileIo> output(new Core::FileIo(path, LOG_FILE_DATA_TYPE, -1, 1, true));
    XQ_RETURN_IF_ERROR(output->openFile(true));

    Core::Ref<Core::HashMap> described(new Core::HashMap());
    described->insert(Core::Value("file_name"), Core::Value::fromString(name));
    described->insert(Core::Value("directory"), Core::Value::fromString(dir));
    described->insert(Core::Value("log_level"), Core::Value(Core::LogDefs::getLevelName(level)));
    info = described;
    events->addFileIo(output.get(), level);
    return nullptr;
}

// ---- Debug port and performance monitor -------------------------------------

Core::Ref<Core::Exception> Common::enableDebug(const Core::StringValue& portText) {
    Core::LockGuard guard(m_lock);
    if (!m_debug)
        return XQ_ERROR(Core::CoreErrors::OBJECT_NOT_INITIALIZED, "debug port not set up");
    XQ_RETURN_IF_ERROR(m_debug->enable(portText));
    return nullptr;
}

Core::Ref<Core::Exception> Common::disableDebug() {
    Core::LockGuard guard(m_lock);
    if (!m_debug)
        return XQ_ERROR(Core::CoreErrors::OBJECT_NOT_INITIALIZED, "debug port not set up");
    XQ_RETURN_IF_ERROR(m_debug->disable());
    return nullptr;
}

Core::Ref<Core::Exception> Common::initPerformanceMonitor() {
    const bool javaMonitor = JPerfMonitor::isReady();
    if (!m_metaspaceManager)
        return XQ_ERROR(Core::MonitorErrors::MONITOR_ERROR, "Metaspace manager not initialized");
    m_monitor = new Core::Monitor(&MetaspaceManager::processPerfData, PRODUCT_VERSION,
                                  m_metaspaceManager.get(),
                                  javaMonitor ? &JPerfMonitor::collectInfo : nullptr,
                                  Core::Monitor::DEFAULT_REPORT_MILLISECS);
    XQ_LOG(PERFMON_MODULE, Core::LogDefs::FINEST, "Performance Monitor initialized");
    return nullptr;
}

void Common::setEnablePerformanceMonitor(bool enable) {
    Core::LockGuard guard(m_lock);
    if (enable == m_enablePerformanceMonitor || !m_monitor) return;
    Core::Ref<Core::Exception> err = enable ? m_monitor->start() : m_monitor->stop();
    if (err) {
        XQ_LOG(PERFMON_MODULE, Core::LogDefs::ERROR,
               "[" << err->getLastCause() << "] " << err->getLastMsg());
        return;
    }
    m_enablePerformanceMonitor = enable;
}

bool Common::isEnablePerformanceMonitor() {
    Core::LockGuard guard(m_lock);
    return m_enablePerformanceMonitor;
}

// ---- Process name -----------------------------------------------------------

Core::StringValue Common::getProcessName() const {
    Core::LockGuard guard(m_nameLock.get());
    return m_processName;
}

void Common::setProcessName(const Core::StringValue& name) {
    Core::LockGuard guard(m_nameLock.get());
    m_processName = name;
}

// ---- The "Common" thread ----------------------------------------------------

Core::Ref<Core::Exception> Common::restartPoller(const Core::StringValue& path,
                                                 int32_t firstDelay, int32_t interval) {
    stopPoller();
    Core::Ref<ConfigPoller> poller(new ConfigPoller(this, path, firstDelay, interval));
    {
        Core::LockGuard guard(m_nameLock.get());
        m_poller = poller;
    }
    XQ_RETURN_IF_ERROR(poller->start());
    return nullptr;
}

void Common::stopPoller() {
    Core::Ref<ConfigPoller> poller;
    {
        Core::LockGuard guard(m_nameLock.get());
        poller = m_poller;
    }
    // Not under a lock: the thread may be waiting for one while it ends.
    if (poller) poller->stop();
}

Core::Ref<ConfigPoller> Common::getPoller() const {
    Core::LockGuard guard(m_nameLock.get());
    return m_poller;
}

void Common::logDebugError(const Core::Ref<Core::Exception>& err) {
    if (err) XQ_LOG(COMMON_MODULE, Core::LogDefs::INFO, "\n" << err->toString());
}

void Common::applyDebugPort(const Core::StringValue& portText) {
    logDebugError(enableDebug(portText));
}

void Common::applyCliEnable(bool enable) {
    if (enable == m_cliEnabled.load()) return;
    Core::StdIo::instance()->setInputEnabled(enable);
    m_cliEnabled.store(enable);
}

void Common::afterPoll() {
    const uint16_t port = m_debugPort.load();
    if (port != 0 && !m_debug->isEnabled())
        logDebugError(enableDebug(Core::StringValue(std::to_string(port))));
}

bool Common::isPollDone() const {
    return m_debug->isDisabled() || (m_debug->isEnabled() && m_cliEnabled.load());
}
