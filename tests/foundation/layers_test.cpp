// The folders under src/ read one way: a file includes only what sits in its
// own layer or below it, and no folders of one layer reach each other in a
// circle. The table below is the one place that says which way is down; the
// README's layout section names each folder's subsystem in the same order.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Layer {
    const char* name;
    std::vector<std::string> folders;  // a folder and everything below it
};

// Lowest first. A folder belongs to the longest entry that it is or lies in.
const std::vector<Layer>& layers() {
    static const std::vector<Layer> table{
        {"foundation: log, bus, clock, key-value store, ids, paths, settings", {"utils"}},
        {"usage reports (sent through an HTTP call handed in)", {"point"}},
        {"constants", {"constants"}},
        {"platform services", {"platform"}},
        {"records", {"beans"}},
        {"process-wide state", {"config"}},
        {"database", {"db"}},
        {"transport", {"http", "connectivity", "socket"}},
        {"sync", {"oss", "offline", "sync_manager", "web_socket_data"}},
        {"subsystems", {"media", "voice", "extraction", "ai_helper"}},
        {"application services", {"app"}},
        {"modules loaded at run time", {"modules"}},
        {"views", {"widget", "platform/ui"}},
        {"pages and their controllers", {"pages"}},
        {"shell", {"layout", "routes"}},
        {"entry point", {"."}},
    };
    return table;
}

// The layer of a folder (relative to src/, "." for src/ itself).
std::optional<size_t> layerOf(const std::string& folder) {
    std::optional<size_t> best;
    size_t bestLength = 0;
    for (size_t i = 0; i < layers().size(); ++i) {
        for (const std::string& entry : layers()[i].folders) {
            const bool inside = folder == entry || (entry != "." && folder.rfind(entry + "/", 0) == 0);
            if (inside && (!best || entry.size() > bestLength)) {
                best = i;
                bestLength = entry.size();
            }
        }
    }
    return best;
}

struct Include {
    std::string file;    // the including file, relative to the root
    std::string target;  // the included file, relative to the root
};

std::string folderOf(const fs::path& relative) {
    const std::string parent = relative.parent_path().generic_string();
    return parent.empty() ? "." : parent;
}

// The name of an #include "..." line; nothing for any other line.
std::optional<std::string> quotedInclude(const std::string& line) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return std::nullopt;
    at = line.find_first_not_of(" \t", at + 1);
    static const std::string keyword = "include";
    if (at == std::string::npos || line.compare(at, keyword.size(), keyword) != 0) return std::nullopt;
    at = line.find_first_not_of(" \t", at + keyword.size());
    if (at == std::string::npos || line[at] != '"') return std::nullopt;
    const size_t end = line.find('"', at + 1);
    if (end == std::string::npos) return std::nullopt;
    return line.substr(at + 1, end - at - 1);
}

// Every #include "..." of a source file under root that names a file of the
// tree, either from the root or from the including file's folder. System,
// Qt and generated headers are not in the tree and do not count.
std::vector<Include> includesUnder(const fs::path& root) {
    std::vector<Include> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
        const fs::path file = fs::relative(entry.path(), root);
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            const std::optional<std::string> quoted = quotedInclude(line);
            if (!quoted) continue;
            const fs::path named = *quoted;
            fs::path target;
            if (fs::is_regular_file(root / named))
                target = named;
            else if (fs::is_regular_file(entry.path().parent_path() / named))
                target = fs::relative(fs::weakly_canonical(entry.path().parent_path() / named), fs::weakly_canonical(root));
            else
                continue;
            found.push_back({file.generic_string(), target.generic_string()});
        }
    }
    std::sort(found.begin(), found.end(),
              [](const Include& a, const Include& b) { return std::tie(a.file, a.target) < std::tie(b.file, b.target); });
    return found;
}

struct Findings {
    std::vector<std::string> unplaced;  // folders the table has no layer for
    std::vector<std::string> upward;    // includes that reach a higher layer
    std::vector<std::string> circle;    // folders that reach each other, first one repeated at the end
};

std::vector<std::string> findCircle(const std::map<std::string, std::set<std::string>>& edges) {
    std::map<std::string, int> state;  // 1 on the path, 2 done
    std::vector<std::string> path;
    std::vector<std::string> circle;
    std::function<bool(const std::string&)> visit = [&](const std::string& folder) {
        state[folder] = 1;
        path.push_back(folder);
        const auto out = edges.find(folder);
        if (out != edges.end()) {
            for (const std::string& next : out->second) {
                if (state[next] == 1) {
                    circle.assign(std::find(path.begin(), path.end(), next), path.end());
                    circle.push_back(next);
                    return true;
                }
                if (state[next] == 0 && visit(next)) return true;
            }
        }
        path.pop_back();
        state[folder] = 2;
        return false;
    };
    for (const auto& [folder, targets] : edges)
        if (state[folder] == 0 && visit(folder)) break;
    return circle;
}

Findings check(const fs::path& root) {
    Findings findings;
    std::set<std::string> unplaced;
    std::map<std::string, std::set<std::string>> edges;
    for (const Include& include : includesUnder(root)) {
        const std::string from = folderOf(include.file);
        const std::string to = folderOf(include.target);
        for (const std::string& folder : {from, to})
            if (!layerOf(folder)) unplaced.insert(folder);
        if (from == to) continue;
        edges[from].insert(to);
        const auto fromLayer = layerOf(from);
        const auto toLayer = layerOf(to);
        if (fromLayer && toLayer && *toLayer > *fromLayer)
            findings.upward.push_back(include.file + " (" + layers()[*fromLayer].name + ") includes " + include.target +
                                      " (" + layers()[*toLayer].name + ")");
    }
    findings.unplaced.assign(unplaced.begin(), unplaced.end());
    findings.circle = findCircle(edges);
    return findings;
}

std::string joined(const std::vector<std::string>& lines, const char* separator) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : separator) + line;
    return text;
}

// A scratch tree of source files, removed afterwards.
class SourceTree {
public:
    SourceTree() : m_root(fs::temp_directory_path() / ("layers_test_" + std::to_string(std::hash<const void*>{}(this)))) {
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    ~SourceTree() { fs::remove_all(m_root); }
    void write(const std::string& file, const std::string& text) {
        fs::create_directories((m_root / file).parent_path());
        std::ofstream(m_root / file) << text;
    }
    const fs::path& root() const { return m_root; }

private:
    fs::path m_root;
};

}  // namespace

TEST(FolderLayers, TheSourceTreeReadsOneWay) {
    const Findings findings = check(PARVOK_SOURCE_DIR);
    EXPECT_TRUE(findings.unplaced.empty()) << "folders without a layer in the table: " << joined(findings.unplaced, ", ");
    EXPECT_TRUE(findings.upward.empty()) << "includes against the layers:\n" << joined(findings.upward, "\n");
    EXPECT_TRUE(findings.circle.empty()) << "folders that include each other: " << joined(findings.circle, " -> ");
}

// The check itself, on small trees, so that a tree that passes says something.
TEST(FolderLayers, TheCheckFindsWhatBreaksTheOrder) {
    SourceTree tree;
    tree.write("utils/log.h", "#pragma once\n");
    tree.write("beans/note.h", "#pragma once\n#include <QString>\n");
    tree.write("utils/clock.cpp", "#include \"utils/log.h\"\n  #  include \"beans/note.h\"\n// #include \"widget/a/view.h\"\n");
    tree.write("widget/a/view.h", "#include \"widget/b/tile.h\"\n");
    tree.write("widget/b/tile.h", "#include \"../a/view.h\"\n");
    tree.write("misc/thing.cpp", "#include \"utils/log.h\"\n#include \"generated/missing.pb.h\"\n");

    const Findings findings = check(tree.root());
    EXPECT_EQ(findings.unplaced, std::vector<std::string>{"misc"});
    ASSERT_EQ(findings.upward.size(), 1u) << joined(findings.upward, "\n");
    EXPECT_EQ(findings.upward[0].rfind("utils/clock.cpp (foundation", 0), 0u) << findings.upward[0];
    EXPECT_NE(findings.upward[0].find("includes beans/note.h (records)"), std::string::npos) << findings.upward[0];
    // Sibling folders of one layer may include each other one way only.
    const std::vector<std::string> circle{"widget/a", "widget/b", "widget/a"};
    EXPECT_EQ(findings.circle, circle);
}

TEST(FolderLayers, AFolderTakesTheLayerOfItsLongestEntry) {
    struct Case {
        const char* folder;
        const char* layer;
    };
    const Case cases[] = {
        {"utils", "foundation"}, {"utils/delta", "foundation"},       {"platform", "platform services"},
        {"platform/ui", "views"}, {"pages/content/widget/card", "pages"}, {".", "entry point"},
        {"utilsx", nullptr},
    };
    for (const Case& c : cases) {
        const auto layer = layerOf(c.folder);
        if (!c.layer) {
            EXPECT_FALSE(layer) << c.folder;
            continue;
        }
        ASSERT_TRUE(layer) << c.folder;
        EXPECT_EQ(std::string(layers()[*layer].name).rfind(c.layer, 0), 0u) << c.folder << ": " << layers()[*layer].name;
    }
}
