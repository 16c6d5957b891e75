#include "common/ConfigFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "core/collection/TreeMap.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Utils.h"
#include "core/services/file/FileUtils.h"
#include "core/services/file/OsFile.h"

const char* const ConfigFile::FILE_NAME = "xq-config.txt";
const char* const ConfigFile::PID_KEY = "pid";
const char* const ConfigFile::PNAME_KEY = "pname";
const char* const ConfigFile::DEBUG_PORT_KEY = "debug.port";
const char* const ConfigFile::CLI_ENABLE_KEY = "cli.enable";
const char* const ConfigFile::ANY_PID = "*";

ConfigFile::Handler::~Handler() = default;

namespace {

Core::Ref<Core::Exception> refuse(const Core::StringValue& path, const char* reason) {
    return XQ_ERROR(Core::CoreErrors::PERMISSION_DENIED,
                    Core::StringValue("file_path=" + path.str() + ", " + reason));
}

Core::Ref<Core::Exception> openFailure(const Core::StringValue& path, int error) {
    return XQ_ERROR(Core::CoreErrors::FILE_OPEN_FAILURE,
                    Core::StringValue("file_path=" + path.str() + ", error=" +
                                      Core::FileUtils::getSystemError(error).str()));
}

// The text under key, empty when the key is missing.
Core::StringValue textOf(const Core::Map& map, const char* key) {
    const Core::Value* value = map.getValue(Core::Value(key));
    Core::StringValue text;
    if (!value->isNone()) value->asString(text, true);
    return text;
}

}  // namespace

Core::Ref<Core::Exception> ConfigFile::read(const Core::StringValue& path,
                                            Core::Ref<Core::Blob>& content) {
    // The checks look at the descriptor that is read, so the file cannot be
    // swapped between the check and the reading. O_NONBLOCK keeps a FIFO put
    // in the file's place from blocking the open.
    int fd = Core::OsFile::openFile(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) {
        int error = errno;
        if (error == ELOOP) return refuse(path, "is a symbolic link");
        return openFailure(path, error);
    }
    struct stat info;
    Core::Ref<Core::Exception> err;
    if (::fstat(fd, &info) != 0)
        err = openFailure(path, errno);
    else if (!S_ISREG(info.st_mode))
        err = refuse(path, "is not a regular file");
    else if (info.st_uid != ::geteuid())
        err = refuse(path, "is not owned by the process's user");
    else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        err = refuse(path, "is writable by group or others");
    if (err) {
        Core::OsFile::closeFile(fd);
        return err;
    }

    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            int error = errno;
            Core::OsFile::closeFile(fd);
            return XQ_ERROR(Core::CoreErrors::FILE_READ_FAILURE,
                            Core::StringValue("file_path=" + path.str() + ", error=" +
                                              Core::FileUtils::getSystemError(error).str()));
        }
    }
    Core::OsFile::closeFile(fd);
    content = new Core::Blob(text.c_str(), text.size() + 1);
    return nullptr;
}

int32_t ConfigFile::apply(const char* text, const Core::StringValue& processName,
                          const Core::StringValue& pidText, Handler& handler) {
    if (!text) return 0;
    int32_t applied = 0;
    Core::TVector<std::string> lines = Core::Utils::tokenize(text, "\n");
    for (uint64_t i = 0; i < lines.size(); ++i) {
        if (applyLine(lines[i], processName, pidText, handler)) ++applied;
    }
    return applied;
}

bool ConfigFile::applyLine(const std::string& line, const Core::StringValue& processName,
                           const Core::StringValue& pidText, Handler& handler) {
    if (line.empty() || line[0] == '#') return false;
    Core::TreeMap entries;
    // A last key without a value only loses that key.
    entries.loadProperties(line.c_str(), 0, UINT64_MAX);

    const Core::StringValue pname = textOf(entries, PNAME_KEY);
    const Core::StringValue pid = textOf(entries, PID_KEY);
    const bool applies = (!pname.isEmpty() && pname == processName) || pid == ANY_PID ||
                         (!pid.isEmpty() && pid == pidText);
    if (!applies) return false;

    if (entries.isExist(Core::Value(DEBUG_PORT_KEY)))
        handler.applyDebugPort(textOf(entries, DEBUG_PORT_KEY));
    if (entries.isExist(Core::Value(CLI_ENABLE_KEY))) {
        bool enable = false;
        if (textOf(entries, CLI_ENABLE_KEY).getString()->toBool(enable) == 0)
            handler.applyCliEnable(enable);
    }
    return true;
}
