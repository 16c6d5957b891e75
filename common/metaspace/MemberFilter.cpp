#include "common/metaspace/MemberFilter.h"

#include <string>

#include "core/lang/CoreErrors.h"

namespace {

Core::Ref<Core::Exception> equalsEither(const char* idField, const char* nameField,
                                        const Core::StringValue& text, Core::StringValue& filter) {
    Core::StringValue literal;
    Core::Ref<Core::Exception> err = MemberFilter::quote(text, literal);
    if (err) return XQ_TRACE(err);
    filter = Core::StringValue(std::string(idField) + " = " + literal.str() + " or " + nameField +
                               " = " + literal.str());
    return nullptr;
}

}  // namespace

Core::Ref<Core::Exception> MemberFilter::quote(const Core::StringValue& text,
                                               Core::StringValue& literal) {
    const std::string s = text.str();
    // The filter is handed on as C text: a zero byte would cut it short.
    if (s.find('\0') != std::string::npos)
        return XQ_ERROR(Core::CoreErrors::INVALID_ARG, "text for a filter holds a zero byte");
    if (s.find('"') == std::string::npos) {
        literal = Core::StringValue("\"" + s + "\"");
        return nullptr;
    }
    // One character between single quotes would be a character literal.
    if (s.find('\'') == std::string::npos && s.size() != 1) {
        literal = Core::StringValue("'" + s + "'");
        return nullptr;
    }
    // "$$" marks end at the first "$$"; a text ending in "$" would give one
    // of its own away to the closing mark.
    if (s.find("$$") == std::string::npos && s.back() != '$') {
        literal = Core::StringValue("$$" + s + "$$");
        return nullptr;
    }
    return XQ_ERROR(Core::CoreErrors::INVALID_ARG,
                    "text cannot be put into a filter as one string: " + s);
}

Core::Ref<Core::Exception> MemberFilter::memberFilter(const Core::StringValue& text,
                                                      Core::StringValue& filter) {
    return equalsEither("member_id", "member_name", text, filter);
}

Core::Ref<Core::Exception> MemberFilter::remoteMemberFilter(const Core::StringValue& text,
                                                            Core::StringValue& filter) {
    return equalsEither("remote_member_id", "remote_member_name", text, filter);
}

Core::Ref<Core::Exception> MemberFilter::spaceNameFilter(const Core::StringValue& pattern,
                                                         Core::StringValue& filter) {
    if (pattern.length() == 0) {
        filter = Core::StringValue();
        return nullptr;
    }
    Core::StringValue literal = pattern;
    if (!isOneLiteral(pattern)) {
        Core::Ref<Core::Exception> err = quote(pattern, literal);
        if (err) return XQ_TRACE(err);
    }
    filter = Core::StringValue("space_name like " + literal.str());
    return nullptr;
}

bool MemberFilter::isOneLiteral(const Core::StringValue& text) {
    const std::string s = text.str();
    const size_t n = s.size();
    if (n >= 2 && (s[0] == '"' || s[0] == '\'') && s[n - 1] == s[0])
        return s.find(s[0], 1) == n - 1 && !(s[0] == '\'' && n == 3);
    if (n >= 5 && s.compare(0, 2, "$$") == 0 && s.compare(n - 2, 2, "$$") == 0)
        return s.find("$$", 2) == n - 2;
    return false;
}
