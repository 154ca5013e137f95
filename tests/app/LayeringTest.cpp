// The folders' layers as the README's layout table gives them: each row names the folders its
// code may include, all of them above it in the table, but for the one pair that includes each
// other. The table is the one source: this reads it, then every include of src/, app/ and tools/,
// so a change that breaks a layer fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct Row {
    std::string strFolder;             // "src/world/", "app/", "tools/"
    std::string strAllowed;            // the row's "may include" text as written
    std::set<std::string> allowed;     // folders of the rows it names
    bool bEverything = false;          // "everything": outside the layers (the tests, the benchmarks)
};

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Trim(std::string str) {
    const char* kSpace = " \t`";
    str.erase(0, str.find_first_not_of(kSpace));
    const size_t nEnd = str.find_last_not_of(kSpace);
    str.erase(nEnd == std::string::npos ? 0 : nEnd + 1);
    return str;
}

// What one checked tree says about its layers: the table, the problems with it and with the
// includes, and how many includes between two folders were checked.
struct LayerReport {
    std::vector<Row> rows;
    std::vector<std::string> lstProblems;
    int nCrossIncludes = 0;
    std::set<std::pair<std::string, std::string>> seen;  // (from, to) folder pairs that include
};

// The layout table of the README under root: rows in order, with each name resolved to its row.
void ReadTable(const fs::path& root, LayerReport& report) {
    std::istringstream in(ReadText(root / "README.md"));
    std::string strLine;
    bool bInLayout = false;
    while (std::getline(in, strLine)) {
        if (strLine.rfind("## ", 0) == 0) bInLayout = strLine == "## Layout";
        if (!bInLayout || strLine.rfind("| `", 0) != 0) continue;
        std::vector<std::string> cells;
        std::stringstream ss(strLine);
        std::string strCell;
        while (std::getline(ss, strCell, '|')) cells.push_back(strCell);
        if (cells.size() < 4) {
            report.lstProblems.push_back("a layout row without its three cells: " + strLine);
            continue;
        }
        report.rows.push_back(Row{Trim(cells[1]), Trim(cells[3]), {}});
    }
    auto IndexOf = [&](const std::string& strFolder) -> int {
        for (size_t i = 0; i < report.rows.size(); ++i)
            if (report.rows[i].strFolder == strFolder) return static_cast<int>(i);
        return -1;
    };
    for (size_t i = 0; i < report.rows.size(); ++i) {
        Row& row = report.rows[i];
        if (row.strAllowed.empty() || row.strAllowed == "nothing of the game") continue;
        if (row.strAllowed == "every folder above" || row.strAllowed == "everything") {
            row.bEverything = row.strAllowed == "everything";
            const size_t nEnd = row.bEverything ? report.rows.size() : i;
            for (size_t j = 0; j < nEnd; ++j) row.allowed.insert(report.rows[j].strFolder);
            continue;
        }
        // "world, messages, config, util and platform"
        std::string strList = std::regex_replace(row.strAllowed, std::regex(R"(\s+and\s+)"), ",");
        std::stringstream ss(strList);
        std::string strName;
        while (std::getline(ss, strName, ',')) {
            strName = Trim(strName);
            if (strName.empty()) continue;
            // A name is a game folder (src/<name>/) or, failing that, a top folder (<name>/).
            int nAt = IndexOf("src/" + strName + "/");
            if (nAt < 0) nAt = IndexOf(strName + "/");
            if (nAt < 0) {
                report.lstProblems.push_back("the row of " + row.strFolder + " names " + strName + ", which has no row");
                continue;
            }
            row.allowed.insert(report.rows[static_cast<size_t>(nAt)].strFolder);
        }
    }
    // Bottom-up: what a row names is above it, except a pair that names each other, of which
    // there is one at most.
    std::set<std::pair<std::string, std::string>> pairs;
    for (size_t i = 0; i < report.rows.size(); ++i) {
        if (report.rows[i].bEverything) continue;
        for (const std::string& strOther : report.rows[i].allowed) {
            const int j = IndexOf(strOther);
            if (j < static_cast<int>(i)) continue;
            if (report.rows[static_cast<size_t>(j)].allowed.count(report.rows[i].strFolder) != 0) {
                pairs.insert(std::minmax(report.rows[i].strFolder, strOther));
            } else {
                report.lstProblems.push_back("the row of " + report.rows[i].strFolder + " names " + strOther +
                                             ", which is below it in the table");
            }
        }
    }
    if (pairs.size() > 1) {
        std::string strPairs;
        for (const auto& [a, b] : pairs) strPairs += " " + a + "<->" + b;
        report.lstProblems.push_back("more than one pair of folders includes each other:" + strPairs);
    }
}

// The row a file or folder of the tree (relative to root) belongs to: src/<name>/ for the game's
// code, else its top folder; empty for a file at the top.
std::string FolderOf(const std::string& strRel) {
    const size_t nSlash = strRel.find('/');
    if (nSlash == std::string::npos) return {};
    if (strRel.compare(0, nSlash, "src") == 0) {
        const size_t nSecond = strRel.find('/', nSlash + 1);
        return nSecond == std::string::npos ? std::string() : strRel.substr(0, nSecond + 1);
    }
    return strRel.substr(0, nSlash + 1);
}

std::string RelativeTo(const fs::path& root, const fs::path& path) {
    return fs::weakly_canonical(path).lexically_relative(fs::weakly_canonical(root)).generic_string();
}

// Where an include lands: beside the including file first (as "..." does), then under the
// include roots the build gives (src/ for the game, tests/ and tools/ for the test peers); a
// header made at build time (no file in the tree) by the folder its path names.
std::optional<std::string> ResolveInclude(const fs::path& root, const fs::path& file, const std::string& strInclude, bool bQuoted) {
    std::error_code ec;
    if (bQuoted && fs::exists(file.parent_path() / strInclude, ec)) return FolderOf(RelativeTo(root, file.parent_path() / strInclude));
    for (const char* szRoot : {"src", "tests", "tools"}) {
        if (fs::exists(root / szRoot / strInclude, ec)) return FolderOf(RelativeTo(root, root / szRoot / strInclude));
    }
    const size_t nSlash = strInclude.find('/');
    if (nSlash != std::string::npos && fs::is_directory(root / "src" / strInclude.substr(0, nSlash), ec))
        return "src/" + strInclude.substr(0, nSlash + 1);
    return std::nullopt;  // a system header, or a file the build makes beside the including one
}

LayerReport CheckLayers(const fs::path& root) {
    LayerReport report;
    ReadTable(root, report);
    std::map<std::string, const Row*> byFolder;
    for (const Row& row : report.rows) byFolder[row.strFolder] = &row;
    const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    const std::set<std::string> kSources = {".h", ".hpp", ".inc", ".c", ".cc", ".cpp"};
    for (const char* szTop : {"src", "app", "tools"}) {
        std::error_code ec;
        if (!fs::is_directory(root / szTop, ec)) continue;
        for (auto it = fs::recursive_directory_iterator(root / szTop); it != fs::recursive_directory_iterator(); ++it) {
            if (it->is_directory() && it->path().filename() == "node_modules") {
                it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file() || kSources.count(it->path().extension().string()) == 0) continue;
            const std::string strRel = RelativeTo(root, it->path());
            const std::string strFrom = FolderOf(strRel);
            const auto row = byFolder.find(strFrom);
            if (row == byFolder.end()) {
                report.lstProblems.push_back(strRel + ": its folder " + strFrom + " has no row in the README's layout table");
                continue;
            }
            std::istringstream in(ReadText(it->path()));
            std::string strLine;
            int nLine = 0;
            while (std::getline(in, strLine)) {
                ++nLine;
                std::smatch m;
                if (!std::regex_search(strLine, m, include)) continue;
                const auto to = ResolveInclude(root, it->path(), m[2], m[1] == "\"");
                if (!to || to->empty() || *to == strFrom) continue;
                ++report.nCrossIncludes;
                report.seen.insert({strFrom, *to});
                if (row->second->allowed.count(*to) == 0) {
                    report.lstProblems.push_back(strRel + ":" + std::to_string(nLine) + " includes " + m[2].str() + " of " + *to + ", but " +
                                                 strFrom + " may include " +
                                                 (row->second->strAllowed.empty() ? "nothing" : row->second->strAllowed));
                }
            }
        }
    }
    return report;
}

std::string Joined(const std::vector<std::string>& lst) {
    std::string str;
    for (const std::string& s : lst) str += "  " + s + "\n";
    return str;
}

TEST(Layering, EveryIncludeOfTheTreeIsAllowedByTheReadmesTable) {
    const LayerReport report = CheckLayers(MORVANE_SOURCE_DIR);
    EXPECT_TRUE(report.lstProblems.empty()) << Joined(report.lstProblems);
    // The table was read and the includes were found: the engine stand-ins at the bottom take
    // nothing, and the one pair that includes each other does so in the code as well.
    ASSERT_FALSE(report.rows.empty()) << "no layout table in README.md";
    EXPECT_EQ(report.rows.front().strFolder, "src/platform/");
    EXPECT_TRUE(report.rows.front().allowed.empty());
    EXPECT_GT(report.nCrossIncludes, 0);
    EXPECT_EQ(report.seen.count({"src/world/", "src/actors/"}), 1u);
    EXPECT_EQ(report.seen.count({"src/actors/", "src/world/"}), 1u);
}

// A small tree that breaks its own table in each way the check knows.
TEST(Layering, ABreachOfTheTableIsNamedWithItsFileAndLine) {
    TestSupport::TempDir dir;
    const fs::path root = dir.Path();
    auto Write = [&](const std::string& strRel, const std::string& strText) {
        fs::create_directories((root / strRel).parent_path());
        std::ofstream(root / strRel) << strText;
    };
    Write("README.md",
          "# tree\n\n## Layout\n\n| folder | what | may include |\n|---|---|---|\n"
          "| `src/platform/` | stand-ins | nothing of the game |\n"
          "| `src/util/` | helpers | platform |\n"
          "| `src/core/` | core | util and platform |\n"
          "| `src/world/` | worlds | actors, core, util, platform |\n"
          "| `src/actors/` | actors | world, core, util, platform |\n"
          "| `app/` | the program | every folder above |\n"
          "| `tools/` | peers | util, net |\n"
          "| `tests/` | suites | everything |\n"
          "\n## Next\n\n| `src/net/` | not a layout row | everything |\n");
    Write("src/platform/engine/Time.h", "#pragma once\n#include <vector>\n#include \"Clock.h\"\n");
    Write("src/platform/engine/Clock.h", "#pragma once\n");
    Write("src/util/Log.h", "#pragma once\n#include \"platform/engine/Time.h\"\n");
    Write("src/core/Timer.h", "#pragma once\n#include \"util/Log.h\"\n");
    Write("src/util/Pool.cpp", "#include \"Log.h\"\n\n#include \"core/Timer.h\"\n");  // a lower folder takes a higher one
    Write("src/world/World.h", "#pragma once\n#include \"actors/Actor.h\"\n");
    Write("src/actors/Actor.h", "#pragma once\n#include \"world/World.h\"\n#include \"../core/Timer.h\"\n");  // allowed, by a relative path
    Write("src/stray/Thing.h", "#pragma once\n");
    Write("app/main.cpp", "#include \"world/World.h\"\n#include \"BuiltAtBuildTime.inc\"\n");
    Write("tools/peer/main.cpp", "#include \"util/Log.h\"\n#include \"../other/Helper.h\"\n#include \"world/World.h\"\n");
    Write("tools/other/Helper.h", "#pragma once\n");

    LayerReport report = CheckLayers(root);
    std::sort(report.lstProblems.begin(), report.lstProblems.end());
    const std::vector<std::string> expected = {
        "src/stray/Thing.h: its folder src/stray/ has no row in the README's layout table",
        "src/util/Pool.cpp:3 includes core/Timer.h of src/core/, but src/util/ may include platform",
        "the row of tools/ names net, which has no row",
        "tools/peer/main.cpp:3 includes world/World.h of src/world/, but tools/ may include util, net",
    };
    EXPECT_EQ(report.lstProblems, expected) << Joined(report.lstProblems);
    EXPECT_EQ(report.seen.count({"src/actors/", "src/core/"}), 1u) << "the relative include was followed to its folder";

    // A second pair that names each other, and a row that names one below it without being named back.
    Write("README.md",
          "## Layout\n\n| `src/platform/` | stand-ins | nothing of the game |\n"
          "| `src/util/` | helpers | platform, core |\n"
          "| `src/core/` | core | util, platform, ui |\n"
          "| `src/world/` | worlds | actors, core, util, platform |\n"
          "| `src/actors/` | actors | world, core, util, platform |\n"
          "| `src/ui/` | interface | world, util, platform |\n");
    for (const char* szGone : {"app", "tools", "src/stray", "src/util/Pool.cpp"}) fs::remove_all(root / szGone);
    report = CheckLayers(root);
    std::sort(report.lstProblems.begin(), report.lstProblems.end());
    EXPECT_EQ(report.lstProblems,
              (std::vector<std::string>{"more than one pair of folders includes each other: src/actors/<->src/world/ src/core/<->src/util/",
                                        "the row of src/core/ names src/ui/, which is below it in the table"}))
        << Joined(report.lstProblems);
}

}  // namespace
