#include "core/collection/Map.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/collection/TVector.h"
#include "core/lang/String.h"
#include "core/lang/Utils.h"

namespace Core {

Value Map::m_end;

Map::~Map() = default;

namespace {

typedef std::pair<const Value*, const Value*> Entry;

std::vector<Entry> sortedEntries(const Map& map) {
    std::vector<Entry> entries;
    entries.reserve(map.size());
    for (MapConstIter it = map.begin(); !it.isEnd(); ++it) entries.emplace_back(it.key(), it.value());
    // stable_sort never runs past the range even if an "any" value makes the
    // order inconsistent.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        int64_t c = a.first->compare(*b.first);
        return c != 0 ? c < 0 : a.second->compare(*b.second) < 0;
    });
    return entries;
}

// Two maps of equal size where a key of one has no match in the other: they
// differ, and the sign comes from their entries in ascending order, so that
// a.compare(b) and b.compare(a) disagree whenever both find a missing key.
int64_t compareUnmatched(const Map& a, const Map& b) {
    std::vector<Entry> x = sortedEntries(a);
    std::vector<Entry> y = sortedEntries(b);
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
        int64_t c = x[i].first->compare(*y[i].first);
        if (c == 0) c = x[i].second->compare(*y[i].second);
        if (c != 0) return c;
    }
    return 1;
}

}  // namespace

int64_t Map::compare(const Object* other) const {
    if (!other) return Object::compare(other);
    // The tuple orders itself against maps.
    if (std::strcmp(other->getCommonType().getName(), "Tuple") == 0) return -other->compare(this);
    const Map* map = dynamic_cast<const Map*>(other);
    if (!map) return Object::compare(other);
    if (size() != map->size())
        return static_cast<int64_t>(size()) - static_cast<int64_t>(map->size());

    if (isOrdered() && map->isOrdered()) {
        MapConstIter a = begin();
        MapConstIter b = map->begin();
        for (; !a.isEnd() && !b.isEnd(); ++a, ++b) {
            int64_t c = a.key()->compare(*b.key());
            if (c != 0) return c;
            c = a.value()->compare(*b.value());
            if (c != 0) return c;
        }
        return 0;
    }

    for (MapConstIter a = begin(); !a.isEnd(); ++a) {
        MapConstIter b = map->find(*a.key());
        if (b.isEnd()) return compareUnmatched(*this, *map);
        int64_t c = a.value()->compare(*b.value());
        if (c != 0) return c;
    }
    return 0;
}

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\n'; }

// The next token at or after pos; false when none is left.
bool nextToken(const char* text, size_t& pos, size_t& start, size_t& length) {
    while (text[pos] && isSeparator(text[pos])) ++pos;
    if (!text[pos]) return false;
    start = pos;
    while (text[pos] && !isSeparator(text[pos])) ++pos;
    length = pos - start;
    return true;
}

Value propertyValue(const char* data, size_t length) {
    std::string text(data, length);
    Utils::trim(text);
    if (text.empty()) return Value(static_cast<Object*>(String::getEmptyString()));
    return Value(text.c_str());
}

}  // namespace

int32_t Map::loadProperties(const char* text, uint64_t first, uint64_t last) {
    if (!text) return 0;
    size_t pos = 0;
    size_t start = 0;
    size_t length = 0;
    uint64_t number = 0;  // of the last token taken
    for (; number < first; ++number) {
        if (!nextToken(text, pos, start, length)) return 0;
    }
    for (;;) {
        size_t keyStart;
        size_t keyLength;
        if (!nextToken(text, pos, keyStart, keyLength)) return 0;
        if (++number > last) return 0;
        size_t valueStart;
        size_t valueLength;
        if (!nextToken(text, pos, valueStart, valueLength)) return -1;
        if (++number > last) return 0;
        insert(propertyValue(text + keyStart, keyLength),
               propertyValue(text + valueStart, valueLength));
    }
}

int32_t Map::loadPropertiesFromFile(const char* path) {
    if (!path) return -1;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return -1;
    TVector<char> contents;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        for (size_t i = 0; i < n; ++i) contents.push_back(buffer[i]);
    }
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return -1;
    contents.push_back('\0');
    return loadProperties(contents.data(), 0, ~uint64_t(0));
}

}  // namespace Core
