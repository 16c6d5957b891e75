#pragma once

#include <atomic>
#include <cstdint>

#include "core/lang/Blob.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"

namespace Core {

class IoObject;

// Receives the input lines of end points (the member command line).
class InputHandler {
public:
    virtual ~InputHandler();
    virtual Ref<Exception> handleInput(IoObject* source, Blob* line) = 0;
};

// One end point of console input and output: standard input and output, a
// file, a connection.
class IoObject : public Object {
public:
    typedef int32_t DataType;

    explicit IoObject(DataType type) : m_dataType(type), m_inputHandler(nullptr) {}
    ~IoObject() override;

    // Hands the data once to the input handler; without one does nothing.
    virtual Ref<Exception> input(Blob* data);
    // Writes the data (its bytes up to the NUL for text) to the end point.
    virtual Ref<Exception> output(Blob* data) = 0;

    DataType getDataType() const { return m_dataType; }
    // Not counted: the handler's owner keeps it alive while it is set.
    // Set from any thread while the end point's own thread reads it.
    void setInputHandler(InputHandler* handler) { m_inputHandler.store(handler); }
    InputHandler* getInputHandler() const { return m_inputHandler.load(); }

private:
    DataType m_dataType;
    std::atomic<InputHandler*> m_inputHandler;
};

}  // namespace Core
