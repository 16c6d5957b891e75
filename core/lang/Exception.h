#pragma once

#include <iosfwd>

#include "core/collection/TVector.h"
#include "core/concurrency/Mutex.h"
#include "core/lang/Assert.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

namespace Core {

// One step of an error's trace: code, message and where it was added.
class ExceptionFrame : public Object {
public:
    ExceptionFrame(const StringValue& cause, const StringValue& msg, const StringValue& file,
                   int32_t line, const StringValue& function);

    const StringValue& getCause() const { return m_cause; }
    const StringValue& getMsg() const { return m_msg; }
    const StringValue& getFile() const { return m_file; }
    const StringValue& getFunction() const { return m_function; }
    int32_t getLine() const { return m_line; }

private:
    StringValue m_cause;
    StringValue m_msg;
    StringValue m_file;
    StringValue m_function;
    int32_t m_line;
};

std::ostream& operator<<(std::ostream& out, const ExceptionFrame& frame);

// The returned error object. Functions that fail return a Ref<Exception>
// (null on success); each caller on the way up adds a frame of its own.
class Exception : public Object {
public:
    Exception();
    Exception(const StringValue& code, const StringValue& msg, const StringValue& file,
              int32_t line, const StringValue& function, bool noTrace = false);
    Exception(const StringValue& code, const StringValue& file, int32_t line,
              const StringValue& function, bool noTrace = false);
    ~Exception() override;

    const Type& getCommonType() const override { return TYPE; }
    void serialize(Encoder& encoder) const override;
    int32_t deserialize(Decoder& decoder) override;
    void streamOut(std::ostream& out, Format format, int indent) const override;

    void addExceptionFrame(const StringValue& code, const StringValue& msg,
                           const StringValue& file, int32_t line, const StringValue& function);
    void addExceptionFrame(const StringValue& code, const StringValue& file, int32_t line,
                           const StringValue& function);
    // The propagation step: a frame with an empty code, unless tracing is off.
    void trace(const char* file, int32_t line, const char* function);

    StringValue getRootCause() const;
    StringValue getRootMsg() const;
    StringValue getLastCause() const;
    StringValue getLastMsg() const;
    uint64_t getTraceSize() const;
    TVector<Ref<ExceptionFrame>> getTrace() const;
    Ref<Exception> copy() const;

    Ref<Object> getObject() const;
    void setObject(const Ref<Object>& object);
    bool isNoTrace() const;
    void setNoTrace(bool noTrace);

    // The dump text, for logs and tests.
    std::string toString() const;

    static const Type TYPE;
    static const TClass<Exception> CLASS;

private:
    Ref<Mutex> m_lock;
    Ref<Object> m_object;
    TVector<Ref<ExceptionFrame>> m_trace;
    bool m_noTrace;
};

using ExceptionRef = Ref<Exception>;

}  // namespace Core

// A new error with its first frame at the calling place.
#define XQ_ERROR(code, msg) \
    (::Core::Ref<::Core::Exception>(new ::Core::Exception((code), (msg), XQ_FILE, __LINE__, __func__)))

// Passes an error up with the caller's frame.
#define XQ_TRACE(err) ((err)->trace(XQ_FILE, __LINE__, __func__), (err))

#define XQ_RETURN_IF_ERROR(expr)                                       \
    do {                                                               \
        ::Core::Ref<::Core::Exception> _xq_err = (expr);               \
        if (_xq_err) {                                                 \
            _xq_err->trace(XQ_FILE, __LINE__, __func__);               \
            return _xq_err;                                            \
        }                                                              \
    } while (0)
