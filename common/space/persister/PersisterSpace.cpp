#include "common/space/persister/PersisterSpace.h"

#include "common/space/main/Entry.h"
#include "core/lang/CoreErrors.h"

PersisterSpace::~PersisterSpace() = default;

Core::Ref<Core::Exception> PersisterSpace::setCurrentViewInfo(Core::Map* info) {
    m_currentViewInfo = Core::Ref<Core::Map>::share(info);
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> PersisterSpace::abortLoad() { return Core::Ref<Core::Exception>(); }

Core::Ref<Core::Exception> PersisterSpace::persistPut(PutUpdate*, StoredEntry*) {
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> PersisterSpace::persistTake(TakeUpdate*) { return Core::Ref<Core::Exception>(); }

Core::Ref<Core::Exception> PersisterSpace::asyncPersistPut(PutUpdate*) { return Core::Ref<Core::Exception>(); }

Core::Ref<Core::Exception> PersisterSpace::read(Core::Ref<Entry>& entry, Core::FileData* record) {
    entry = Core::Ref<Entry>();
    if (!record) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "File data is null");
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> PersisterSpace::read(Core::Ref<Core::Tuple>& tuple, Core::Tuple*, uint64_t) {
    tuple = Core::Ref<Core::Tuple>();
    return Core::Ref<Core::Exception>();
}
