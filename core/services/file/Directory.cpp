#include "core/services/file/Directory.h"

#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <string>
#include <utility>

#include "core/services/file/FileErrors.h"
#include "core/services/file/FileUtils.h"

namespace Core {

namespace {

const StringValue SLASH("/");

bool isDotEntry(const StringValue& name) { return name == "." || name == ".."; }

// The timestamp of a directory entry when it counts, for the stepping read:
// an invalid name keeps only the text before the first ".".
bool steppingTimestamp(const StringValue& name) {
    std::string stamp = FileUtils::getFileTimestamp(name).str();
    if (stamp.empty()) return false;
    if (!FileUtils::isValidFile(name)) stamp = stamp.substr(0, stamp.find('.'));
    uint64_t value = 0;
    return FileUtils::isTimestamp(StringValue(stamp), value);
}

typedef std::set<std::pair<dev_t, ino_t>> Visited;

void listTree(TSet<StringValue>& files, const StringValue& path, bool validOnly, Visited& visited) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !visited.insert(std::make_pair(st.st_dev, st.st_ino)).second)
        return;
    OsDir dir;
    StringValue name;
    for (;;) {
        if (Directory::read(name, dir, path) || name.isEmpty()) break;
        const StringValue full = path + SLASH + name;
        if (Directory::isDirectory(full))
            listTree(files, full, validOnly, visited);
        else if (!validOnly || FileUtils::isValidFile(name))
            files.insert(full);
    }
    dir.rewind();
    dir.close();
}

}  // namespace

Directory::~Directory() {
    m_osDir.close();
    m_files.clear();
}

bool Directory::isExists(const StringValue& path) { return OsDir::isExists(path); }

bool Directory::isDirectory(const StringValue& path) { return OsDir::isDirectory(path); }

bool Directory::rename(const StringValue& from, const StringValue& to, bool replace) {
    return OsDir::rename(from, to, replace);
}

bool Directory::create(const StringValue& parent, const StringValue& subPath) {
    m_path = parent;
    if (subPath.isEmpty()) return OsDir::create(parent) == 0 || errno == EEXIST;
    m_path = parent + SLASH + subPath;
    StringValue current = parent;
    const std::string sub = subPath.str();
    size_t pos = 0;
    while (pos <= sub.size()) {
        size_t next = sub.find('/', pos);
        if (next == std::string::npos) next = sub.size();
        const std::string part = sub.substr(pos, next - pos);
        if (part.empty()) return true;  // a leading or doubled "/" ends the walk
        current = current + SLASH + StringValue(part);
        if (OsDir::create(current) != 0 && errno != EEXIST) return false;
        pos = next + 1;
    }
    return true;
}

bool Directory::create(const StringValue& path) { return create(path, StringValue()); }

Ref<Exception> Directory::read() {
    if (!isExists(m_path)) return XQ_ERROR(FileErrors::DIRECTORY_DOES_NOT_EXIST, StringValue());
    if (m_osDir.openDirectory(m_path) != 0)
        return XQ_ERROR(FileErrors::DIRECTORY_ERROR, FileUtils::getSystemError(errno));
    for (StringValue name = m_osDir.read(); !name.isEmpty(); name = m_osDir.read()) {
        if (isDotEntry(name) || !FileUtils::isValidFile(name)) continue;
        addFile(name);
    }
    m_osDir.rewind();
    m_osDir.close();
    return Ref<Exception>();
}

void Directory::addFile(const StringValue& name) {
    uint64_t stamp = 0;
    if (FileUtils::isTimestamp(FileUtils::getFileTimestamp(name), stamp)) m_files.insert(stamp, name);
}

Ref<Exception> Directory::getNextFile(StringValue& file, const StringValue& previous) {
    typedef TMap<uint64_t, StringValue>::Node Node;
    const Node* candidate = nullptr;
    if (m_files.empty()) {
        candidate = nullptr;
    } else if (previous.isEmpty()) {
        candidate = m_files.last();
    } else {
        uint64_t stamp = 0;
        if (FileUtils::isTimestamp(FileUtils::getFileTimestamp(previous), stamp)) {
            const Node* current = m_files.findNode(stamp);
            if (current) candidate = TMap<uint64_t, StringValue>::prevNode(current);
        }
    }
    if (candidate && !candidate->m_pair.m_value.isEmpty())
        file = m_path + SLASH + candidate->m_pair.m_value;
    else
        file = StringValue();
    return Ref<Exception>();
}

Ref<Exception> Directory::read(StringValue& name, OsDir& dir, const StringValue& path) {
    if (!isExists(path)) return XQ_ERROR(FileErrors::DIRECTORY_DOES_NOT_EXIST, StringValue());
    if (!dir.isOpen() && dir.openDirectory(path) != 0)
        return XQ_ERROR(FileErrors::DIRECTORY_ERROR, FileUtils::getSystemError(errno));
    for (;;) {
        const StringValue entry = dir.read();
        if (entry.isEmpty()) {
            name = StringValue();
            return Ref<Exception>();
        }
        if (isDotEntry(entry)) continue;
        if (isDirectory(path + SLASH + entry) || steppingTimestamp(entry)) {
            name = entry;
            return Ref<Exception>();
        }
    }
}

Ref<Exception> Directory::read(TSet<StringValue>& files, const StringValue& path, bool validOnly) {
    OsDir dir;
    StringValue name;
    for (;;) {
        if (read(name, dir, path) || name.isEmpty()) break;
        const StringValue full = path + SLASH + name;
        if (!isDirectory(full) && (!validOnly || FileUtils::isValidFile(name))) files.insert(full);
    }
    dir.rewind();
    dir.close();
    return Ref<Exception>();
}

Ref<Exception> Directory::readRecursive(TSet<StringValue>& files, const StringValue& path, bool validOnly) {
    Visited visited;
    listTree(files, path, validOnly, visited);
    return Ref<Exception>();
}

Ref<Exception> Directory::readRecursive(TSet<StringValue>& files, const StringValue& path) {
    Ref<Exception> err = readRecursive(files, path, true);
    if (err) XQ_TRACE(err);
    return err;
}

}  // namespace Core
