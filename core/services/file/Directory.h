#pragma once

#include <cstdint>

#include "core/collection/TRbTree.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/services/file/OsDir.h"

namespace Core {

// A data-store directory with a map of its valid timestamped files, newest
// last. Used by one thread at a time.
class Directory : public Object {
public:
    Directory() = default;
    ~Directory() override;

    static bool isExists(const StringValue& path);
    static bool isDirectory(const StringValue& path);
    static bool rename(const StringValue& from, const StringValue& to, bool replace);

    // Sets the path to parent/subPath and makes each missing level of
    // subPath below an existing parent (an empty part stops the walk with
    // true). With an empty subPath, makes parent itself. True when every
    // level exists afterwards.
    bool create(const StringValue& parent, const StringValue& subPath);
    bool create(const StringValue& path);

    // Adds the directory's valid files with a timestamp that counts to the
    // map (one name per timestamp; a later listing wins).
    Ref<Exception> read();
    // Walks the map from the newest file to the oldest: with previous empty,
    // file receives path/<newest>; otherwise path/<the next older one>. When
    // there is no further file (or previous is not in the map) file is
    // emptied, so a loop on !file.isEmpty() always ends. Never fails.
    Ref<Exception> getNextFile(StringValue& file, const StringValue& previous);
    // Enters a name under its timestamp, when that counts.
    void addFile(const StringValue& name);

    const StringValue& getPath() const { return m_path; }
    uint64_t getFileCount() const { return m_files.size(); }

    // One step through a directory: the next subdirectory or timestamped
    // file (valid or invalid), or the empty name at the end. The stream is
    // opened on the first call and left open for the next one.
    static Ref<Exception> read(StringValue& name, OsDir& dir, const StringValue& path);
    // Adds path/name of every timestamped file of the directory (only the
    // valid ones when validOnly). Errors are dropped.
    static Ref<Exception> read(TSet<StringValue>& files, const StringValue& path, bool validOnly);
    // The same over the whole tree; a directory reached twice (through a
    // link) is listed once.
    static Ref<Exception> readRecursive(TSet<StringValue>& files, const StringValue& path, bool validOnly);
    static Ref<Exception> readRecursive(TSet<StringValue>& files, const StringValue& path);

private:
    StringValue m_path;
    OsDir m_osDir;
    TMap<uint64_t, StringValue> m_files;
};

}  // namespace Core
