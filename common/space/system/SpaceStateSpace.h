#pragma once

#include "common/space/system/SystemSpace.h"
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/space/system/SpaceState.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/lang/Value.h"

// The "$space_state" records of a metaspace: one stored image per space
// name, each with an entry lock that every change of the record holds from
// its read to its write. Readers and lockers use the images held in this
// process, so no space's actor ever waits on another space. Once the member
// has joined the space every write made here is also written, without
// waiting, into the space itself, and the writes of the other members come
// back from it through the listener, which brings the images here up to
// date before it tells the space manager. Thread-safe.
class SpaceStateSpace : public SystemSpace {
public:
    Settings getSettings() const override;
    std::vector<const char*> getKeyFields() const override { return {"space_name"}; }
    // One field per record field, keyed by "space_name".
    Core::Ref<FullSpaceDef> createDefinition() const override;
    // A stored entry: the record's fields by name, as a tuple carries them
    // ("member_id" as comma-separated text). Never changed once stored, so a
    // locked image can be compared with the stored one by identity.
    class Image : public Core::Object {
    public:
        std::map<std::string, Core::Value> m_fields;
        // load_view_info, by member name; may be absent.
        bool m_hasLoadViewInfo = false;
        SpaceState::ViewInfoMap m_loadViewInfo;
    };

    // How long one lock attempt waits before the wait is logged and retried.
    static constexpr int64_t SYSTEM_SPACE_LOCK_WAIT = 120000;
    static constexpr int64_t LOCK_RETRY_INTERVAL = 1000;

    SpaceStateSpace();
    ~SpaceStateSpace() override;

    // Unlocked read; the reference stays null when there is no record.
    Core::Ref<Core::Exception> getSpaceState(Core::Ref<SpaceState>& out, const Core::StringValue& name);
    // Locks the entry of the name, waiting while another holds it, and hands
    // back its image (null when there is none; the lock is held either way).
    // Gives up while the space manager resets its spaces.
    Core::Ref<Core::Exception> lockSpaceState(Core::Ref<Image>& out, const Core::StringValue& name,
                                              const char* caller);
    Core::Ref<Core::Exception> unlockSpaceState(const Core::StringValue& name);
    // Image to record: fails for a missing key or a field of the wrong kind.
    static Core::Ref<Core::Exception> fromTuple(Core::Ref<SpaceState>& out, const Image* image);
    static Core::Ref<Image> toTuple(const SpaceState& record);
    // The image a stored tuple of the space holds.
    static Core::Ref<Image> imageOf(Core::Tuple* tuple);
    // A write of the space heard by the listener: a put (image) or a take
    // (none) of the name. Another member's write replaces the image held
    // here; the echo of this member's own write changes nothing.
    void applyHeard(const Core::StringValue& name, Image* image);
    // Compare-and-put against the locked image (null when the entry did not
    // exist), releasing the lock; fails when the caller does not hold it.
    Core::Ref<Core::Exception> updateAndUnlockSpaceState(const Image* locked, SpaceState* record);

    // A write that bypasses the lock, as another member's unchecked write
    // would arrive.
    void putImage(const Core::StringValue& name, Image* image);
    // Marks the space's record for recovery with the options; refused for a
    // space without a record ("space_not_found") and while a recovery is
    // under way ("invalid_space_state").
    Core::Ref<Core::Exception> recover(const Core::StringValue& name, int32_t policy, bool keepFiles,
                                       int32_t quorum);
    // Issues the marked recovery for the view the manager saw settle.
    Core::Ref<Core::Exception> recoverNow(const Core::StringValue& name, int32_t policy, bool keepFiles,
                                          int32_t quorum, uint32_t viewNum);
    // Wait until the record is ready or suspended (loading, ready or
    // suspended), polling every pollMs; a recovery that records an error,
    // a missing record or a reset of the member ends the wait failed.
    // A set cancel flag ends the wait failed too.
    Core::Ref<Core::Exception> waitForReady(const Core::StringValue& name, const std::atomic<bool>* cancel = nullptr,
                                            int64_t pollMs = 50);
    Core::Ref<Core::Exception> waitForLoading(const Core::StringValue& name,
                                              const std::atomic<bool>* cancel = nullptr, int64_t pollMs = 50);
    // Writes a fresh record for a user space that has none, marking met
    // what the definition does not ask (persistence, routing); a record
    // already there, and system and companion names, are left alone.
    Core::Ref<Core::Exception> putSpaceState(FullSpaceDef* def);
    // Removes the space's record, handing it back; a missing record is
    // "entry_not_found".
    Core::Ref<Core::Exception> takeSpaceState(Core::Ref<SpaceState>& out, const Core::StringValue& name);
    // Replaces the space's record by a fresh one of the same name.
    Core::Ref<Core::Exception> clearSpaceState(const Core::StringValue& name, FullSpaceDef* def);
    // While set, a lock that would wait fails instead.
    void setResetting(bool on);
    // Lock attempts and writes so far, for checks of what a change cost.
    uint64_t getWriteCount(const Core::StringValue& name) const;
    void setLockWait(int64_t waitMs, int64_t retryMs);

protected:
    // Every stored record reaches the space manager through it.
    Core::Ref<SystemSpaceListener> createListener() override;

private:
    // Writes the image (none: takes the record) into the space, without
    // waiting; called under m_mutex, which orders the writes.
    void publish(const Core::StringValue& name, Image* image);
    static std::string textOf(const Image* image);

    Core::Ref<Core::Exception> waitFor(const Core::StringValue& name, bool loadingDoes,
                                       const std::atomic<bool>* cancel, int64_t pollMs);

    struct Entry {
        Core::Ref<Image> m_image;
        bool m_locked = false;
        std::thread::id m_owner;
        uint64_t m_writes = 0;
    };

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::map<std::string, Entry> m_entries;
    // This member's writes not yet heard back from the space, by name, in
    // order: the text of each image, empty for a take.
    std::map<std::string, std::vector<std::string>> m_published;
    bool m_resetting = false;
    int64_t m_lockWaitMs = SYSTEM_SPACE_LOCK_WAIT;
    int64_t m_retryMs = LOCK_RETRY_INTERVAL;
};
