#pragma once

#include <cstdint>

#include "core/lang/Blob.h"
#include "core/lang/Object.h"

namespace Core {

// A block of bytes queued for sending, with the number of bytes already
// written. The blob is shared, never copied: one blob can be queued on many
// connections at once, each SendData keeping its own position, so the blob
// must not change while queued. The owning connection reads and advances the
// position under its send lock; nothing else touches a queued SendData.
class SendData : public Object {
public:
    // Takes a reference on blob.
    explicit SendData(Blob* blob);
    // Takes over a buffer from malloc or realloc (an encoder's buffer, say):
    // the blob frees it with free(); the caller must not.
    SendData(const void* data, uint64_t length);
    ~SendData() override;

    const char* getData() const { return m_blob ? m_blob->getData() : nullptr; }
    uint64_t getLength() const { return m_blob ? m_blob->getLength() : 0; }
    // Bytes still to write.
    uint64_t getRemaining() const { return getLength() - m_position; }
    bool isDone() const { return m_position >= getLength(); }

    Ref<Blob> m_blob;
    uint64_t m_position;
};

}  // namespace Core
