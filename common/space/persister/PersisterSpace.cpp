#include "common/space/persister/PersisterSpace.h"

#include "common/space/main/Entry.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/persister/PersisterSpaceActor.h"
#include "core/lang/CoreErrors.h"
#include "common/space/main/SpaceStateManager.h"

PersisterSpace::PersisterSpace() : PersisterSpace(nullptr) {}

PersisterSpace::PersisterSpace(Space* accompanied) : m_accompanied(accompanied), m_persistLock(new Core::Mutex()) {
    serve(m_components.get(), accompanied);
}

PersisterSpace::~PersisterSpace() = default;

Core::Ref<SpaceActor> PersisterSpace::createSpaceActor() {
    return Core::Ref<SpaceActor>(new PersisterSpaceActor(this));
}

Core::Ref<Core::Exception> PersisterSpace::setPersister(Core::Map* map) {
    return postToActor(map, 0, "setPersister");
}

Core::Ref<Core::Exception> PersisterSpace::clearPersister(Core::Map* map) {
    return postToActor(map, 0, "clearPersister");
}

Core::Ref<Core::Exception> PersisterSpace::attachPersister(Persister* persister) {
    if (!persister) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no persister");
    {
        std::lock_guard<std::mutex> guard(m_persisterLock);
        if (m_persister) return XQ_ERROR(SpaceErrors::PERSISTER_ALREADY_ATTACHED, Core::StringValue());
    }
    XQ_RETURN_IF_ERROR(persister->open());
    std::lock_guard<std::mutex> guard(m_persisterLock);
    m_persister = Core::Ref<Persister>::share(persister);
    m_inUse.store(false);
    return nullptr;
}

Core::Ref<Core::Exception> PersisterSpace::detachPersister(Persister* persister) {
    Core::Ref<Persister> kept;
    {
        std::lock_guard<std::mutex> guard(m_persisterLock);
        if (!m_persister) return XQ_ERROR(SpaceErrors::PERSISTER_NOT_ATTACHED, Core::StringValue());
        // A clear that names no persister, or another one, is refused: the
        // attached persister goes on until it is named.
        if (!persister) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no persister to clear");
        if (persister != m_persister.get())
            return XQ_ERROR(SpaceErrors::PERSISTER_NOT_ATTACHED, "not the attached persister");
        kept = m_persister;
        m_persister = nullptr;
    }
    XQ_RETURN_IF_ERROR(kept->close());
    return nullptr;
}

Core::Ref<Persister> PersisterSpace::getPersister() const {
    std::lock_guard<std::mutex> guard(m_persisterLock);
    return m_persister;
}

Core::Ref<Core::Exception> PersisterSpace::cleanupDatastore() {
    if (!getPersister()) return XQ_ERROR(SpaceErrors::PERSISTER_NOT_ATTACHED, "no persister to clean up");
    return nullptr;
}

Core::Ref<Core::Exception> PersisterSpace::setCurrentViewInfo(Core::Map* info) {
    m_currentViewInfo = Core::Ref<Core::Map>::share(info);
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> PersisterSpace::abortLoad() { return Core::Ref<Core::Exception>(); }

Core::Ref<Core::Exception> PersisterSpace::reInit() {
    Core::Ref<Persister> persister = getPersister();
    if (!persister) return nullptr;
    XQ_RETURN_IF_ERROR(persister->reset());
    return nullptr;
}

Core::Ref<Core::Exception> PersisterSpace::suspend() {
    m_suspended.store(true);
    return nullptr;
}

Core::Ref<Core::Exception> PersisterSpace::resume() {
    m_suspended.store(false);
    return nullptr;
}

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
