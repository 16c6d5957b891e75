#include "common/BaseVersion.h"

#include <string>
#include <vector>

namespace {

// What a build without a filled-in version reports, and the answer for a
// version too short to have a base.
const char* const VERSION_PLACEHOLDER = "@XQ_VERSION@";
const char* const FALLBACK_BASE = "2.1.5";

// Every "." or "V" ("2.1.2V5" carries a build number) separates two parts,
// so separators in a row leave empty parts; one at the very end adds none.
std::vector<std::string> cutParts(const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '.' && c != 'V') {
            part += c;
            continue;
        }
        parts.push_back(part);
        part.clear();
        if (i + 1 == text.size()) return parts;
    }
    if (!text.empty()) parts.push_back(part);
    return parts;
}

}  // namespace

Core::StringValue BaseVersion::getBaseVersion(const Core::StringValue& version) {
    if (version == VERSION_PLACEHOLDER) return Core::StringValue(FALLBACK_BASE);
    std::vector<std::string> parts = cutParts(version.str());
    if (parts.size() <= 2) return Core::StringValue(FALLBACK_BASE);
    return Core::StringValue(parts[0] + "." + parts[1] + "." + parts[2]);
}
