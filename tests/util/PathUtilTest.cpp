/*
 * Checks the rule for acceptable relative paths, then that joining applies it. IsSafeRelative
 * refuses empty, absolute and backslashed paths as well as empty, "." and ".." parts, and Join
 * yields no value for such a path instead of a cleaned-up one.
 */
#include "util/PathUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Util::PathUtil;

TEST(PathUtil, IsSafeRelativeTable) {
    // A std::string can carry the embedded NUL of the last row; as a C string it would end after
    // "a" and be accepted.
    struct Case { std::string strPath; bool bSafe; };
    const Case kCases[] = {
        {"a", true},
        {"a/b/c.txt", true},
        {"bundles/ui_main.sbf", true},
        {"..a/b..", true},            // dots inside a name are fine
        {".hidden", true},
        {"ab:c", true},               // only a leading drive letter is absolute
        {"", false},
        {"/", false},
        {"/etc/passwd", false},
        {"C:x", false},
        {"c:/x", false},
        {"a\\b", false},
        {"\\x", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"a/../b", false},
        {"a/..", false},
        {"./a", false},
        {"a/./b", false},
        {"a//b", false},
        {"a/", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(PathUtil::IsSafeRelative(c.strPath), c.bSafe) << "path: [" << c.strPath << "]";
    }
}

TEST(PathUtil, JoinTable) {
    struct Case { const char* strBase; const char* strRel; std::optional<std::string> want; };
    // One slash separates the parts even if the base already ends in one. An empty base adds none,
    // so the result stays relative.
    const Case kCases[] = {
        {"/data", "a/b", "/data/a/b"},
        {"/data/", "a/b", "/data/a/b"},
        {"", "a", "a"},
        {"/", "x", "/x"},
        {"/data", "../x", std::nullopt},
        {"/data", "/abs", std::nullopt},
        {"/data", "", std::nullopt},
        {"/data/", "a//b", std::nullopt},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(PathUtil::Join(c.strBase, c.strRel), c.want) << c.strBase << " + " << c.strRel;
    }
}

}  // namespace
