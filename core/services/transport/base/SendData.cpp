#include "core/services/transport/base/SendData.h"

namespace Core {

SendData::SendData(Blob* blob) : m_blob(Ref<Blob>::share(blob)), m_position(0) {}

SendData::SendData(const void* data, uint64_t length) : m_blob(new Blob()), m_position(0) {
    m_blob->giveData(data, length, Blob::DEALLOC_FREE);
}

SendData::~SendData() = default;

}  // namespace Core
