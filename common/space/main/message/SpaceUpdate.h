#pragma once

#include <cstdint>

#include "common/space/main/StoreUpdate.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/ResourceId.h"

class SpaceUpdateVisitor;
class StoredEntry;

// The record of one write applied to an entry: sent to the members and
// remote clients that listen on the space, kept with the key while the
// persister stores the write, and recorded by a transaction. Its own part is
// one item, the space name, written by each class right after its header.
class SpaceUpdate : public StoreUpdate {
public:
    enum PersistState : int32_t {
        PERSIST = 0,     // still to be handed to the persister
        PERSISTING = 1,  // handed over, its answer awaited
        PERSISTED = 2,
    };

    SpaceUpdate();
    ~SpaceUpdate() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // The space name as one string item.
    void serialize(Core::Encoder& encoder) const override;
    // The name when the item there is a string; otherwise empty, nothing
    // consumed. Never fails.
    int32_t deserialize(Core::Decoder& decoder) override;

    // Hands the space's definition to the carried tuples; the base has none.
    virtual void setTupleDef(Core::TupleDef* def);
    // The entry id and the tuple of the write; the base has none.
    Core::ResourceId* getEntryId() const override;
    virtual Core::Tuple* getTuple() const;
    // No update holds a stored entry.
    virtual void setStoredEntry(StoredEntry* entry);
    // The visitor's operation of the update's class; the base has none and
    // refuses with "bad_update".
    virtual Core::Ref<Core::Exception> accept(SpaceUpdateVisitor* visitor);

    // Updates are always written.
    bool isWritable(Core::Encoder&) const { return true; }

    // How the entry store buffers the update for the persister; the base is
    // neither a put nor a take and carries no entries.
    Kind getKind() const override { return OTHER; }
    Entry* getNewEntry() const override { return nullptr; }
    Entry* getOldEntry() const override { return nullptr; }
    void setOldEntry(Entry*) override {}
    int32_t getPersistState() const override { return m_state; }
    void setPersistState(int32_t state) override { m_state = static_cast<PersistState>(state); }

    static const char* getPersistStateAsStr(int32_t state);
    PersistState getState() const { return m_state; }
    void setState(PersistState state) { m_state = state; }
    const Core::StringValue& getSpaceName() const { return m_spaceName; }
    void setSpaceName(const Core::StringValue& name) { m_spaceName = name; }

    static const Core::Type TYPE;

protected:
    Core::StringValue m_spaceName;
    PersistState m_state;  // never sent
};
