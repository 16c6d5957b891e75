#pragma once

#include <cstdint>
#include <string>

#include "core/lang/Blob.h"
#include "core/lang/Exception.h"
#include "core/services/transport/ConnectionIo.h"
#include "core/services/transport/base/Connection.h"

namespace Core {

// The end point of one debug-port console: a ConnectionIo whose line buffer
// is bounded, because the bytes come from whoever can reach the port. Lines
// are edited as on any connection console (backspace removes the last
// character, carriage return is ignored, line feed completes the line). A
// line that would grow past the limit is refused: what was collected is
// dropped, the bytes up to the next line feed are discarded, no line reaches
// the handler, and the line after it starts clean.
//
// Final: it registers with the logger from its constructor, and the logger
// keys outputs by their run-time class, which must not change afterwards.
class ConsoleConnectionIo final : public ConnectionIo {
public:
    // maxLineLength: the most bytes a line may hold, without its line end;
    // 0 is taken as 1.
    ConsoleConnectionIo(Connection* connection, DataType type, uint32_t maxLineLength);
    ~ConsoleConnectionIo() override;

    // Hands each complete line once to the input handler (none: the line is
    // dropped). An error from the handler is returned at once, with the bytes
    // after that line left unread, as on any connection console.
    Ref<Exception> input(Blob* bytes) override;

    uint32_t getMaxLineLength() const { return m_maxLineLength; }
    // Lines refused for their length since the end point was made.
    uint64_t getRefusedLines() const { return m_refusedLines; }

private:
    uint32_t m_maxLineLength;
    // Input since the last line end; touched only by input().
    std::string m_line;
    // An over-long line is being skipped up to its line feed.
    bool m_discarding;
    uint64_t m_refusedLines;
};

}  // namespace Core
