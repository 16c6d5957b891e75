#include "common/space/query/main/tree/MethodNode.h"

#include <chrono>
#include <cstring>
#include <ostream>
#include <string>

#include "common/space/query/main/cost/MethodCost.h"
#include "common/space/query/main/tree/BinaryOps.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "core/lang/DateTime.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/String.h"

const Core::Type MethodNode::TYPE("MethodNode");
const Core::TClass<MethodNode> MethodNode::CLASS(MethodNode::TYPE);

namespace {

enum Function {
    FN_DATE,
    FN_TIME,
    FN_YEAR,
    FN_MONTH,
    FN_DAY,
    FN_DAYNAME,
    FN_DAYOFWEEK,
    FN_DAYOFYEAR,
    FN_HOUR,
    FN_MINUTE,
    FN_SECOND,
    FN_MOD,
    FN_NOW,
    FN_UPPER,
    FN_LOWER,
};

// What an argument must hold: a date-time, a string, or anything.
enum ArgumentKind { ARG_DATE_TIME, ARG_STRING, ARG_ANY };

struct Builtin {
    const char* name;
    Function function;
    uint64_t count;
    ArgumentKind kind;
    const char* countMessage;
    const char* typeMessage;
};

const char* const DATE_COUNT = "date method expects single argument";
const char* const DAY_COUNT = "day method expects single argument";
const char* const DATE_TYPE = "date method expects datetime argument, type=";

const Builtin BUILTINS[] = {
    {"date", FN_DATE, 1, ARG_DATE_TIME, DATE_COUNT, DATE_TYPE},
    {"time", FN_TIME, 1, ARG_DATE_TIME, DATE_COUNT, DATE_TYPE},
    {"year", FN_YEAR, 1, ARG_DATE_TIME, DAY_COUNT, DATE_TYPE},
    {"month", FN_MONTH, 1, ARG_DATE_TIME, DAY_COUNT, DATE_TYPE},
    {"day", FN_DAY, 1, ARG_DATE_TIME, DAY_COUNT, DATE_TYPE},
    {"dayname", FN_DAYNAME, 1, ARG_DATE_TIME, DAY_COUNT, DATE_TYPE},
    {"dayofweek", FN_DAYOFWEEK, 1, ARG_DATE_TIME, DAY_COUNT, DATE_TYPE},
    {"dayofyear", FN_DAYOFYEAR, 1, ARG_DATE_TIME, DAY_COUNT, DATE_TYPE},
    {"hour", FN_HOUR, 1, ARG_DATE_TIME, DAY_COUNT, DATE_TYPE},
    {"minute", FN_MINUTE, 1, ARG_DATE_TIME, DAY_COUNT, DATE_TYPE},
    {"second", FN_SECOND, 1, ARG_DATE_TIME, DAY_COUNT, DATE_TYPE},
    {"mod", FN_MOD, 2, ARG_ANY, "mod method expects two arguments", nullptr},
    {"now", FN_NOW, 0, ARG_ANY, "now method does not take arguments", nullptr},
    {"upper", FN_UPPER, 1, ARG_STRING, "upper method expects one argument",
     "upper method expects string argument, type="},
    {"lower", FN_LOWER, 1, ARG_STRING, "lower method expects one argument",
     "lower method expects string argument, type="},
};

const Builtin* findBuiltin(const Core::StringValue& name) {
    const Core::StringValue lower = name.lower();
    for (const Builtin& builtin : BUILTINS) {
        if (std::strcmp(lower.c_str(), builtin.name) == 0 &&
            lower.length() == std::strlen(builtin.name))
            return &builtin;
    }
    return nullptr;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

bool hasDate(const Core::DateTime& dt) {
    return dt.getYear() >= 0 && dt.getMonth() >= 0 && dt.getMonth() <= 11 && dt.getDay() >= 1 &&
           Core::DateTime::isDateValid(dt.getYear(), dt.getMonth(), dt.getDay());
}

// 0 for Sunday to 6 for Saturday.
int weekday(const Core::DateTime& dt) {
    const int64_t days = daysFromCivil(dt.getYear(), dt.getMonth() + 1, dt.getDay());
    return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

const char* const DAY_NAMES[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

Core::Value int8Value(int part) { return Core::Value(static_cast<signed char>(part)); }

}  // namespace

MethodNode::MethodNode() : m_arguments(new QueryNodeList()) {}

MethodNode::MethodNode(const Core::StringValue& moduleName, const Core::StringValue& methodName,
                       const QueryNodeList* arguments)
    : QueryNode(moduleName, 1), m_methodName(methodName), m_arguments(new QueryNodeList()) {
    if (arguments) {
        for (const Core::Ref<QueryNode>& argument : *arguments) {
            m_arguments->append(argument.get());
            if (argument->getHeight() + 1 > m_height) m_height = argument->getHeight() + 1;
        }
    }
}

MethodNode::~MethodNode() = default;

void MethodNode::serialize(Core::Encoder& encoder) const {
    writeHeader(encoder);
    QueryNode::serialize(encoder);
    m_methodName.serialize(encoder);
    m_arguments->serialize(encoder);
    encoder.writeEnd();
}

int32_t MethodNode::deserialize(Core::Decoder& decoder) {
    if (readHeader(TYPE, decoder) != 0) return -1;
    if (QueryNode::deserialize(decoder) != 0) return -1;
    // An object that ends early keeps its empty name and list.
    if (decoder.peekTag() == Core::TAG_END) {
        decoder.noteEnd();
    } else {
        if (m_methodName.deserialize(decoder) != 0) return -1;
        if (decoder.peekTag() == Core::TAG_END)
            decoder.noteEnd();
        else if (m_arguments->deserialize(decoder) != 0)
            return -1;
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void MethodNode::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<MethodNode>\n";
    Core::writeIndent(out, indent);
    out << "\t<method_name> " << m_methodName << " </method_name>\n";
    m_arguments->streamOut(out, format, indent + 1);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "</MethodNode>";
}

Core::Ref<Core::Exception> MethodNode::visit(const Core::TupleAdapter& tuple,
                                             Core::Value& result) const {
    const Builtin* builtin = findBuiltin(m_methodName);
    if (!builtin)
        return XQ_ERROR(QueryErrors::BAD_OPERAND,
                        "method '" + m_methodName.str() + "' is not supported");
    // The count is checked before any argument is evaluated.
    if (m_arguments->size() != builtin->count)
        return XQ_ERROR(QueryErrors::BAD_OPERAND, builtin->countMessage);

    Core::Value values[2];
    for (uint64_t i = 0; i < builtin->count; ++i)
        XQ_RETURN_IF_ERROR((*m_arguments)[i]->visit(tuple, values[i]));

    const Core::Value& argument = values[0];
    const Core::DateTime* dateTime = nullptr;
    switch (builtin->kind) {
        case ARG_DATE_TIME:
            dateTime = dynamic_cast<const Core::DateTime*>(argument.getObject());
            if (argument.getType() != Core::TYPE_DATE_TIME || !dateTime)
                return XQ_ERROR(QueryErrors::BAD_OPERAND,
                                std::string(builtin->typeMessage) + argument.getTypeAsString());
            break;
        case ARG_STRING:
            if (argument.getType() != Core::TYPE_STRING || !argument.getString())
                return XQ_ERROR(QueryErrors::BAD_OPERAND,
                                std::string(builtin->typeMessage) + argument.getTypeAsString());
            break;
        case ARG_ANY:
            break;
    }

    switch (builtin->function) {
        case FN_DATE:
        case FN_TIME:
            result = Core::Value(dateTime->copy());
            break;
        case FN_YEAR: result = Core::Value(static_cast<short>(dateTime->getYear())); break;
        case FN_MONTH: result = int8Value(dateTime->getMonth()); break;
        case FN_DAY: result = int8Value(dateTime->getDay()); break;
        case FN_HOUR: result = int8Value(dateTime->getHour()); break;
        case FN_MINUTE: result = int8Value(dateTime->getMinute()); break;
        case FN_SECOND: result = int8Value(dateTime->getSecond()); break;
        // A date-time without a date part has no day of the week or year:
        // the result stays as it was (none for a fresh value).
        case FN_DAYNAME:
            if (hasDate(*dateTime)) result = Core::Value(DAY_NAMES[weekday(*dateTime)]);
            break;
        case FN_DAYOFWEEK:
            if (hasDate(*dateTime)) result = int8Value(weekday(*dateTime) + 1);
            break;
        case FN_DAYOFYEAR:
            if (hasDate(*dateTime)) {
                const int64_t day = daysFromCivil(dateTime->getYear(), dateTime->getMonth() + 1,
                                                  dateTime->getDay()) -
                                    daysFromCivil(dateTime->getYear(), 1, 1) + 1;
                result = Core::Value(static_cast<short>(day));
            }
            break;
        case FN_MOD:
            // opMod never traps: a zero divisor, and the smallest integer
            // taken modulo -1, give none.
            result = opMod(values[0], values[1]);
            break;
        case FN_NOW: {
            Core::Ref<Core::DateTime> now(new Core::DateTime());
            const auto since = std::chrono::system_clock::now().time_since_epoch();
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
            const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
            // A clock outside the calendar's range leaves the default value.
            now->initialize(static_cast<long>(seconds.count()), static_cast<int>(nanos.count()));
            result = Core::Value(now);
            break;
        }
        case FN_UPPER: result = Core::Value(argument.getString()->upper()); break;
        case FN_LOWER: result = Core::Value(argument.getString()->lower()); break;
    }
    return nullptr;
}

Core::Ref<Core::Exception> MethodNode::reduceNot(Core::Ref<QueryNode>& out) {
    out = Core::Ref<QueryNode>::share(this);
    return nullptr;
}

Core::Ref<Core::Exception> MethodNode::applyNot(Core::Ref<QueryNode>&) {
    // The wording is the one clients already match for arithmetic operands.
    return XQ_ERROR(QueryErrors::BAD_OPERAND, "not operation cannot be applied to BinaryNode");
}

void MethodNode::reduceAnd(Core::Ref<QueryNodeList>&) {
    for (const Core::Ref<QueryNode>& argument : *m_arguments) {
        Core::Ref<QueryNodeList> ignored;
        argument->reduceAnd(ignored);
    }
}

void MethodNode::reduceOr(Core::Ref<QueryNodeList>&) {
    for (const Core::Ref<QueryNode>& argument : *m_arguments) {
        Core::Ref<QueryNodeList> ignored;
        argument->reduceOr(ignored);
    }
}

void MethodNode::flatten() {
    for (const Core::Ref<QueryNode>& argument : *m_arguments) argument->flatten();
}

void MethodNode::simplify() {
    for (const Core::Ref<QueryNode>& argument : *m_arguments) argument->simplify();
}

Core::Ref<QueryCost> MethodNode::getCost() const {
    Core::Ref<QueryCost> cost(new MethodCost());
    cost->setModuleName(m_moduleName);
    return cost;
}
