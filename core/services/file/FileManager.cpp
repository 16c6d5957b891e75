#include "core/services/file/FileManager.h"

#include "core/services/file/OsFile.h"

namespace Core {

FileManager::~FileManager() = default;

bool FileManager::isExists(const StringValue& path, bool directory) const {
    return directory ? Directory::isExists(path) : OsFile::isExists(path);
}

Ref<Exception> FileManager::createDirectory(Ref<Directory>& directory, const StringValue& parent,
                                            const StringValue& subPath) {
    directory = new Directory();
    if (!directory->create(parent, subPath)) return XQ_ERROR(StringValue("0"), StringValue());
    return Ref<Exception>();
}

Ref<Exception> FileManager::openFile(Ref<File>& file, const StringValue& path, FileAccess access,
                                     FileWritePolicy policy, bool scan) {
    file = new File();
    XQ_RETURN_IF_ERROR(file->openFile(path, access, policy, scan));
    return Ref<Exception>();
}

Ref<Exception> FileManager::openFile(Ref<File>& file, const StringValue& path, FileAccess access,
                                     FileWritePolicy policy) {
    XQ_RETURN_IF_ERROR(openFile(file, path, access, policy, false));
    return Ref<Exception>();
}

Ref<Exception> FileManager::createFile(Ref<File>& file, const StringValue& path, FileAccess access,
                                       FileWritePolicy policy, bool preallocate) {
    file = new File();
    XQ_RETURN_IF_ERROR(file->create(path, access, policy, preallocate));
    return Ref<Exception>();
}

Ref<Exception> FileManager::createFile(Ref<File>& file, const StringValue& path, FileAccess access,
                                       FileWritePolicy policy) {
    XQ_RETURN_IF_ERROR(createFile(file, path, access, policy, false));
    return Ref<Exception>();
}

Ref<Exception> FileManager::closeFile(File& file) {
    XQ_RETURN_IF_ERROR(file.close());
    return Ref<Exception>();
}

}  // namespace Core
