#include "core/lang/Exception.h"

#include <ostream>
#include <sstream>

#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

namespace Core {

const Type Exception::TYPE("Exception");
const TClass<Exception> Exception::CLASS(Exception::TYPE);

ExceptionFrame::ExceptionFrame(const StringValue& cause, const StringValue& msg,
                               const StringValue& file, int32_t line,
                               const StringValue& function)
    : m_cause(cause), m_msg(msg), m_file(file), m_function(function), m_line(line) {}

std::ostream& operator<<(std::ostream& out, const ExceptionFrame& frame) {
    out << frame.getFile() << ": " << frame.getLine() << ": " << frame.getFunction();
    if (!frame.getCause().isEmpty()) {
        out << ": " << frame.getCause();
        if (!frame.getMsg().isEmpty()) out << " - " << frame.getMsg();
    }
    return out;
}

Exception::Exception() : m_lock(new Mutex()), m_noTrace(false) {}

Exception::Exception(const StringValue& code, const StringValue& msg, const StringValue& file,
                     int32_t line, const StringValue& function, bool noTrace)
    : m_lock(new Mutex()), m_noTrace(noTrace) {
    addExceptionFrame(code, msg, file, line, function);
}

Exception::Exception(const StringValue& code, const StringValue& file, int32_t line,
                     const StringValue& function, bool noTrace)
    : m_lock(new Mutex()), m_noTrace(noTrace) {
    addExceptionFrame(code, StringValue(), file, line, function);
}

Exception::~Exception() = default;

void Exception::addExceptionFrame(const StringValue& code, const StringValue& msg,
                                  const StringValue& file, int32_t line,
                                  const StringValue& function) {
    Ref<ExceptionFrame> frame(new ExceptionFrame(code, msg, file, line, function));
    LockGuard guard(m_lock.get());
    m_trace.push_back(frame);
}

void Exception::addExceptionFrame(const StringValue& code, const StringValue& file, int32_t line,
                                  const StringValue& function) {
    addExceptionFrame(code, StringValue(), file, line, function);
}

void Exception::trace(const char* file, int32_t line, const char* function) {
    if (isNoTrace()) return;
    addExceptionFrame(StringValue(), StringValue(), StringValue(file), line,
                      StringValue(function));
}

StringValue Exception::getRootCause() const {
    LockGuard guard(m_lock.get());
    return m_trace.size() ? m_trace[0]->getCause() : StringValue();
}

StringValue Exception::getRootMsg() const {
    LockGuard guard(m_lock.get());
    return m_trace.size() ? m_trace[0]->getMsg() : StringValue();
}

StringValue Exception::getLastCause() const {
    LockGuard guard(m_lock.get());
    for (uint64_t i = m_trace.size(); i-- > 0;)
        if (!m_trace[i]->getCause().isEmpty()) return m_trace[i]->getCause();
    return StringValue();
}

StringValue Exception::getLastMsg() const {
    LockGuard guard(m_lock.get());
    for (uint64_t i = m_trace.size(); i-- > 0;)
        if (!m_trace[i]->getMsg().isEmpty()) return m_trace[i]->getMsg();
    return StringValue();
}

uint64_t Exception::getTraceSize() const {
    LockGuard guard(m_lock.get());
    return m_trace.size();
}

TVector<Ref<ExceptionFrame>> Exception::getTrace() const {
    LockGuard guard(m_lock.get());
    return m_trace;
}

Ref<Exception> Exception::copy() const {
    Ref<Exception> result(new Exception());
    LockGuard guard(m_lock.get());
    result->m_trace = m_trace;
    result->m_object = m_object;
    result->m_noTrace = m_noTrace;
    return result;
}

Ref<Object> Exception::getObject() const {
    LockGuard guard(m_lock.get());
    return m_object;
}

void Exception::setObject(const Ref<Object>& object) {
    LockGuard guard(m_lock.get());
    m_object = object;
}

bool Exception::isNoTrace() const {
    LockGuard guard(m_lock.get());
    return m_noTrace;
}

void Exception::setNoTrace(bool noTrace) {
    LockGuard guard(m_lock.get());
    m_noTrace = noTrace;
}

void Exception::streamOut(std::ostream& out, Format, int indent) const {
    LockGuard guard(m_lock.get());
    writeIndent(out, indent);
    out << "<Exception>\n";
    for (uint64_t i = 0; i < m_trace.size(); ++i) out << (i + 1) << ") " << *m_trace[i] << "\n";
    writeIndent(out, indent);
    out << "</Exception>";
}

std::string Exception::toString() const {
    std::ostringstream out;
    streamOut(out, FORMAT_COMPACT, 0);
    return out.str();
}

void Exception::serialize(Encoder& encoder) const {
    LockGuard guard(m_lock.get());
    encoder.writeObjectHeader(TYPE.getName());
    if (m_object)
        m_object->serialize(encoder);
    else
        encoder.writeNone();
    encoder.writeBool(m_noTrace);
    for (uint64_t i = 0; i < m_trace.size(); ++i) {
        const ExceptionFrame& frame = *m_trace[i];
        frame.getCause().serialize(encoder);
        frame.getMsg().serialize(encoder);
        frame.getFile().serialize(encoder);
        frame.getFunction().serialize(encoder);
        encoder.writeInt32(frame.getLine());
    }
    encoder.writeEnd();
}

int32_t Exception::deserialize(Decoder& decoder) {
    LockGuard guard(m_lock.get());
    const char* name = nullptr;
    if (decoder.peekTag() != TAG_OBJECT_HEADER || decoder.readObjectHeader(name) != 0 || !name ||
        TYPE != Type(name))
        return -1;

    int32_t tag = decoder.peekTag();
    if (tag == TYPE_NONE) {
        decoder.readNone();
        m_object.reset();
    } else if (tag == TAG_OBJECT_HEADER) {
        const char* objectName = nullptr;
        if (decoder.peekObjectHeader(objectName) != 0) return -1;
        Ref<Object> object = Factory::create(objectName);
        if (!object || object->deserialize(decoder) != 0) return -1;
        m_object = object;
    } else if (tag == TAG_END) {
        decoder.noteEnd();  // the whole body is missing
    } else {
        return -1;
    }

    tag = decoder.peekTag();
    if (tag == TYPE_BOOL) {
        bool flag = false;
        decoder.readBool(flag);
        m_noTrace = flag;
    } else if (tag == TAG_END) {
        decoder.noteEnd();
    } else {
        return -1;
    }

    while (decoder.peekTag() == TYPE_STRING) {
        StringValue parts[4];
        for (StringValue& part : parts) {
            int32_t t = decoder.peekTag();
            if (t != TYPE_STRING && t != TAG_END) return -1;
            if (part.deserialize(decoder) != 0) return -1;
        }
        int32_t line = 0;
        if (decoder.readInt32(line) != 0) return -1;
        m_trace.push_back(Ref<ExceptionFrame>(
            new ExceptionFrame(parts[0], parts[1], parts[2], line, parts[3])));
    }
    if (decoder.peekTag() != TAG_END) return -1;
    return decoder.decodeSequenceEnd();
}

}  // namespace Core
