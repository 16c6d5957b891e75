#include <gtest/gtest.h>

#include "common/BaseVersion.h"

namespace {

TEST(BaseVersion, Table) {
    struct Case {
        const char* version;
        const char* base;
    };
    for (const Case& c : {
             Case{"2.3.0.021", "2.3.0"},
             Case{"2.0.1", "2.0.1"},
             Case{"2.0.0", "2.0.0"},
             Case{"2.1.5", "2.1.5"},
             Case{"2.1.2V5", "2.1.2"},
             Case{"2V0V1", "2.0.1"},
             Case{"2.0.0.", "2.0.0"},
             // A separator at the very end adds no part.
             Case{"2.0.", "2.1.5"},
             // Separators in a row and at the start leave empty parts.
             Case{"2..1", "2..1"},
             Case{".2.3", ".2.3"},
             Case{"2.3", "2.1.5"},
             Case{"", "2.1.5"},
             Case{"215", "2.1.5"},
             Case{"2v1v3", "2.1.5"},
             Case{"@XQ_VERSION@", "2.1.5"},
         }) {
        SCOPED_TRACE(c.version);
        const Core::StringValue base = BaseVersion::getBaseVersion(c.version);
        EXPECT_STREQ(c.base, base.c_str());
        // A base version stored in a file header must select the same format
        // when read back.
        EXPECT_STREQ(c.base, BaseVersion::getBaseVersion(base).c_str());
    }
}

}  // namespace
