#pragma once

#include <cstdint>

#include "core/lang/Exception.h"
#include "core/lang/StringValue.h"

namespace Core {

// Naming rules of the data-store files. A member's directory is
// <data store>/<metaspace>/<space>/<member>; its store file is
// <member>_store_<seconds since the epoch>. A file that cannot be loaded is
// renamed to <name>.INVALID. Stateless apart from the timestamp counter of
// addFileTimestamp; safe from any thread.
class FileUtils {
public:
    FileUtils() = default;

    static const StringValue STORE_FILE_SUFFIX;    // "_store"
    static const StringValue LOAD_FILE_SUFFIX;     // "_load"
    static const StringValue SNAP_FILE_SUFFIX;     // "_snap"
    static const StringValue TMP_FILE_SUFFIX;      // "_tmp", unused
    static const StringValue INVALID_FILE_SUFFIX;  // "INVALID"

    // out = root/b/c, out = root/b/c_store, out = root/b/c_load. b and c are
    // names that come from users (metaspace, space, member): one holding
    // "/", ".." or a NUL is refused with "invalid_arg" and out is emptied,
    // and so is a result that would not stay under root. Empty names add
    // nothing between the separators.
    static Ref<Exception> getDirTree(StringValue& out, const StringValue& root, const StringValue& b,
                                     const StringValue& c);
    static Ref<Exception> getStoreFile(StringValue& out, const StringValue& root, const StringValue& b,
                                       const StringValue& c);
    static Ref<Exception> getLoadFile(StringValue& out, const StringValue& root, const StringValue& b,
                                      const StringValue& c);
    // out = stripSlashes(dataStore)/metaspace/space/member, with the same
    // checks on all three names.
    static Ref<Exception> getMemberDirectory(StringValue& out, const StringValue& dataStore,
                                             const StringValue& metaspace, const StringValue& space,
                                             const StringValue& member);
    static void getSnapFile(StringValue& out, const StringValue& name);

    // Appends "_" and a timestamp: the current time in seconds, made strictly
    // greater than every timestamp this process handed out before and moved
    // past names already on disk, so two files made in the same second never
    // share a name (nor a slot in a Directory's timestamp map).
    static void addFileTimestamp(StringValue& name);
    // The last "_"-part; empty when the name has none.
    static StringValue getFileTimestamp(const StringValue& name);
    // strtol-style reading of both timestamp parts: a - b.
    static int64_t compareFileTimestamp(const StringValue& a, const StringValue& b);
    // False when the last "."-part is exactly "INVALID".
    static bool isValidFile(const StringValue& name);
    // Whether a timestamp part counts: decimal digits after optional leading
    // white space, nothing after them, no overflow, not 0.
    static bool isTimestamp(const StringValue& text, uint64_t& value);

    // A name usable as one path component: no "/", no "..", no NUL.
    static bool isSafePathPart(const StringValue& part);
    // Whether path, with "." and ".." resolved as text, lies at or below root.
    static bool isUnderRoot(const StringValue& path, const StringValue& root);

    // Without trailing "/"; a path of only "/" (or empty) is returned as is.
    static StringValue stripSlashes(const StringValue& path);
    // The last "/"-part; empty when there is none.
    static StringValue getBaseName(const StringValue& path);
    // 1 for "2.0.0", 2 for "2.0.1", 3 for anything else. Never fails.
    static Ref<Exception> getSNVersion(int32_t& version, const StringValue& text);

    // The system's text for an error number; empty when it has none.
    static StringValue getErrorString(int error);
    // The message form of a failed system call: "<number>-<text>".
    static StringValue getSystemError(int error);
    static StringValue getHomeDirectory();
    // The working directory, else the home directory.
    static StringValue getCurrentDirectory();
};

}  // namespace Core
