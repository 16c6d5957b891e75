#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "common/space/main/Space.h"
#include "common/space/persister/Persister.h"
#include "core/collection/Map.h"
#include "core/concurrency/Mutex.h"
#include "core/collection/Tuple.h"
#include "core/services/file/FileData.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

class Entry;
class PutUpdate;
class StoredEntry;
class TakeUpdate;

// The companion space "$p." + name that carries a persisted space's
// persister traffic. The space manager creates it beside the persisted
// space; the persisted space's actor hands it the attach and detach
// signals, which this space's own actor answers. Only the hand-over of the
// view information is kept yet (the latest one given, for the persister to
// store with its file); the writes and reads of applied entries are the
// hooks a persister link fills in.
class PersisterSpace : public Space {
public:
    PersisterSpace();
    // Bound to the space it accompanies, which it does not hold.
    explicit PersisterSpace(Space* accompanied);
    ~PersisterSpace() override;

    Space* getAccompaniedSpace() const { return m_accompanied; }
    Core::Mutex* getPersistLock() const { return m_persistLock.get(); }
    int64_t getPendingPersistCount() const { return m_pendingPersists.load(); }
    Core::Ref<SpaceActor> createSpaceActor() override;

    // Hands the "space.set_persister" or "space.clear_persister" map of the
    // accompanied space's actor to this space's actor at level 0.
    using Space::clearPersister;
    using Space::setPersister;
    virtual Core::Ref<Core::Exception> setPersister(Core::Map* map);
    virtual Core::Ref<Core::Exception> clearPersister(Core::Map* map);
    // On this space's actor: opens the persister and keeps it; closes the
    // kept one. A clear must name the persister attached.
    Core::Ref<Core::Exception> attachPersister(Persister* persister);
    Core::Ref<Core::Exception> detachPersister(Persister* persister);
    Core::Ref<Persister> getPersister() const;
    // Has the persister remove the space's data-store files;
    // "persister_not_attached" while none is attached.
    virtual Core::Ref<Core::Exception> cleanupDatastore();

    // Takes the view information the persister stores with its data-store
    // file; answers the error of handing it over.
    virtual Core::Ref<Core::Exception> setCurrentViewInfo(Core::Map* info);
    Core::Map* getCurrentViewInfo() const { return m_currentViewInfo.get(); }
    // Stops a load under way on the persister side.
    virtual Core::Ref<Core::Exception> abortLoad();

    // Set by the accompanied space's actor once the space has loaded,
    // become ready or been suspended under the persister now attached;
    // attaching a persister clears it. Only a persister in use is
    // re-initialised before a recovery.
    void markInUse() { m_inUse.store(true); }
    bool isInUse() const { return m_inUse.load(); }
    // Resets the attached persister for a reload of the space's data and
    // answers its error. With none attached there is nothing to reset.
    virtual Core::Ref<Core::Exception> reInit();
    // Holds back and lets go the space's writes to the persister.
    virtual Core::Ref<Core::Exception> suspend();
    virtual Core::Ref<Core::Exception> resume();
    bool isSuspended() const { return m_suspended.load(); }

    // Hands one applied put or take to the persister. Without a persister
    // link there is nowhere to write: nothing is done.
    virtual Core::Ref<Core::Exception> persistPut(PutUpdate* update, StoredEntry* stored);
    virtual Core::Ref<Core::Exception> persistTake(TakeUpdate* update);
    // Hands a loaded entry's put to the persister without waiting for it;
    // a failure comes back later as the persister's answer.
    virtual Core::Ref<Core::Exception> asyncPersistPut(PutUpdate* update);
    // Reads an evicted entry back by its record location; a missing
    // location is an error. Without a persister link nothing is read.
    virtual Core::Ref<Core::Exception> read(Core::Ref<Entry>& entry, Core::FileData* record);
    // Reads the tuple of a key through the application's persister; no
    // tuple when it has none.
    virtual Core::Ref<Core::Exception> read(Core::Ref<Core::Tuple>& tuple, Core::Tuple* key,
                                            uint64_t digest);

private:
    Core::Ref<Core::Map> m_currentViewInfo;
    Space* m_accompanied;
    Core::Ref<Core::Mutex> m_persistLock;
    std::atomic<int64_t> m_pendingPersists{0};
    mutable std::mutex m_persisterLock;
    Core::Ref<Persister> m_persister;
    std::atomic<bool> m_inUse{false};
    std::atomic<bool> m_suspended{false};
};
