#pragma once

#include "core/collection/Map.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

// The companion space that carries a persisted space's persister traffic.
// Only the hand-over of the view information is here yet: it is kept as
// the latest one given, for the persister to store with its file.
class PersisterSpace : public Core::Object {
public:
    ~PersisterSpace() override;

    // Takes the view information the persister stores with its data-store
    // file; answers the error of handing it over.
    virtual Core::Ref<Core::Exception> setCurrentViewInfo(Core::Map* info);
    Core::Map* getCurrentViewInfo() const { return m_currentViewInfo.get(); }
    // Stops a load under way on the persister side.
    virtual Core::Ref<Core::Exception> abortLoad();

private:
    Core::Ref<Core::Map> m_currentViewInfo;
};
