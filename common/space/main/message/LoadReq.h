#pragma once

#include "common/space/main/EntryList.h"
#include "common/space/main/message/SpaceReq.h"

// A list of entries to load into a space: split by seeders on the member
// that runs it, then loaded by each seeder, which answers with its counts.
class LoadReq : public SpaceReq {
public:
    LoadReq();
    // No key tuple, digest 0, the load flag clear.
    LoadReq(Core::ResourceId* requestId, EntryList* entryList);
    ~LoadReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    // The key tuple, then every entry.
    void setTupleDef(Core::TupleDef* def) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;
    bool isWriteReq() const override { return true; }

    EntryList* getEntryList() const { return m_entryList.get(); }
    bool isDoLoad() const { return m_doLoad; }
    void setDoLoad(bool v) { m_doLoad = v; }

    static const Core::Type TYPE;
    static const Core::TClass<LoadReq> CLASS;

private:
    Core::Ref<EntryList> m_entryList;
    bool m_doLoad;

    static const MessageItem<LoadReq> ITEMS[];
};
