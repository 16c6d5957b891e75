#pragma once

#include <cstdint>

#include "core/lang/Object.h"

// Ties an asynchronous space operation that a receiving site issues for one
// mutation record back to the received write it came from: the write (the
// receiver's request, kept alive meanwhile) and the record's position in its
// list, counted from 0.
class OpContext : public Core::Object {
public:
    // Shares request, which may be null.
    OpContext(Core::Object* request, int64_t position);
    ~OpContext() override;

    Core::Object* getRequest() const { return m_request.get(); }
    int64_t getPosition() const { return m_position; }

private:
    Core::Ref<Core::Object> m_request;
    int64_t m_position;
};
