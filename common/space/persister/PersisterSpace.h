#pragma once

#include <cstdint>

#include "core/collection/Map.h"
#include "core/collection/Tuple.h"
#include "core/services/file/FileData.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

class Entry;
class PutUpdate;
class StoredEntry;
class TakeUpdate;

// The companion space that carries a persisted space's persister traffic.
// Only the hand-over of the view information is kept yet (the latest one
// given, for the persister to store with its file); the writes and reads
// of applied entries are the hooks a persister link fills in.
class PersisterSpace : public Core::Object {
public:
    ~PersisterSpace() override;

    // Takes the view information the persister stores with its data-store
    // file; answers the error of handing it over.
    virtual Core::Ref<Core::Exception> setCurrentViewInfo(Core::Map* info);
    Core::Map* getCurrentViewInfo() const { return m_currentViewInfo.get(); }
    // Stops a load under way on the persister side.
    virtual Core::Ref<Core::Exception> abortLoad();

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
};
