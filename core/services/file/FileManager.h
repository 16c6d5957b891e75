#pragma once

#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/services/file/Directory.h"
#include "core/services/file/File.h"

namespace Core {

// Makes block files and directories for its caller and forgets them: each
// call hands a new object out through the reference (which keeps it even
// when the call fails). Stateless, so one manager may serve any thread.
class FileManager : public Object {
public:
    FileManager() = default;
    ~FileManager() override;

    // With directory, whether path is an existing directory; otherwise
    // whether it exists as anything.
    bool isExists(const StringValue& path, bool directory) const;
    // A failure is the error code "0" (the directory could not be made).
    Ref<Exception> createDirectory(Ref<Directory>& directory, const StringValue& parent,
                                   const StringValue& subPath);
    Ref<Exception> openFile(Ref<File>& file, const StringValue& path, FileAccess access,
                            FileWritePolicy policy, bool scan);
    Ref<Exception> openFile(Ref<File>& file, const StringValue& path, FileAccess access,
                            FileWritePolicy policy);
    Ref<Exception> createFile(Ref<File>& file, const StringValue& path, FileAccess access,
                              FileWritePolicy policy, bool preallocate);
    Ref<Exception> createFile(Ref<File>& file, const StringValue& path, FileAccess access,
                              FileWritePolicy policy);
    Ref<Exception> closeFile(File& file);
};

}  // namespace Core
