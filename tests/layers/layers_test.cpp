// The includes between the tree's folders point one way: platform at the
// bottom, screenfile on it, each program's folders on those two, never back,
// never from one program into another, and no loop among a program's folders.
// And only the platform touches the file system, and only it reads the
// system's error numbers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folders whose sources are checked; tests and benchmarks may include anything.
const char* const kTops[] = {"platform", "screenfile", "designer", "percola", "tools", "python"};

int floorOf(const std::string& folder) {
  const std::string top = folder.substr(0, folder.find('/'));
  if (top == "platform") return 0;
  if (top == "screenfile") return 1;
  if (top == "python") return 3;  // the module, on top of percola's libraries
  return 2;  // a program's own units
}

std::string programOf(const std::string& folder) { return folder.substr(0, folder.find('/')); }

// The designer's own layers, bottom first: each includes only those before it.
// The designer's top folder holds the header of the original's routine names,
// which may include every layer and which none of them includes.
const char* const kDesignerLayers[] = {"designer/screen", "designer/session", "designer/dialogs",
                                       "designer/editor", "designer/main",    "designer"};

int designerLayer(const std::string& folder) {
  for (int i = 0; i < int(std::size(kDesignerLayers)); ++i)
    if (folder == kDesignerLayers[i]) return i;
  return -1;
}

// Folder a includes folder b, first seen in file.
struct Edge {
  std::string from, to, file;
};

std::vector<Edge> folderIncludes(const fs::path& root) {
  static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<Edge> edges;
  for (const char* top : kTops) {
    if (!fs::is_directory(root / top)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root / top)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      const std::string rel = fs::relative(e.path(), root).generic_string();
      const std::string from = fs::path(rel).parent_path().generic_string();
      std::ifstream in(e.path());
      std::string line;
      std::smatch m;
      while (std::getline(in, line)) {
        if (!std::regex_search(line, m, include)) continue;
        const std::string target = m[1].str();
        const std::string to = fs::path(target).parent_path().generic_string();
        const std::string top2 = to.substr(0, to.find('/'));
        if (to.empty() || to == from) continue;
        if (std::find(std::begin(kTops), std::end(kTops), top2) == std::end(kTops)) continue;
        edges.push_back({from, to, rel});
      }
    }
  }
  return edges;
}

// Every include that breaks the layering, and every loop among folders, as a line of text.
std::vector<std::string> layerFaults(const fs::path& root) {
  std::vector<std::string> faults;
  std::map<std::string, std::map<std::string, std::string>> graph;  // from -> to -> file
  for (const Edge& e : folderIncludes(root)) {
    graph[e.from].emplace(e.to, e.file);
    if (floorOf(e.to) > floorOf(e.from))
      faults.push_back(e.file + ": " + e.from + " includes " + e.to + ", a layer above it");
    else if (floorOf(e.from) == 2 && floorOf(e.to) == 2 && programOf(e.from) != programOf(e.to))
      faults.push_back(e.file + ": " + e.from + " includes " + e.to + ", another program's");
    else if (designerLayer(e.from) >= 0 && designerLayer(e.to) > designerLayer(e.from))
      faults.push_back(e.file + ": " + e.from + " includes " + e.to + ", a designer layer above it");
  }
  // Depth-first search; a folder met again while still on the path closes a loop.
  std::map<std::string, int> mark;  // 0 unseen, 1 on the path, 2 done
  std::vector<std::string> path;
  std::set<std::string> reported;
  std::function<void(const std::string&)> visit = [&](const std::string& f) {
    mark[f] = 1;
    path.push_back(f);
    for (const auto& [to, file] : graph[f]) {
      if (mark[to] == 1) {
        auto start = std::find(path.begin(), path.end(), to);
        std::string loop;
        for (auto it = start; it != path.end(); ++it) loop += *it + " -> ";
        loop += to;
        if (reported.insert(loop).second) faults.push_back("include loop: " + loop + " (" + file + ")");
      } else if (mark[to] == 0) {
        visit(to);
      }
    }
    path.pop_back();
    mark[f] = 2;
  };
  std::vector<std::string> folders;
  for (const auto& [f, tos] : graph) folders.push_back(f);
  for (const std::string& f : folders)
    if (mark[f] == 0) visit(f);
  return faults;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// file:line: what for each line of code (comments left out) in the .cpp
// and .h files below root's folders tops that use matches.
std::vector<std::string> usesBelow(const fs::path& root, const std::vector<const char*>& tops, const std::regex& use) {
  std::vector<std::string> uses;
  for (const char* top : tops) {
    if (!fs::is_directory(root / top)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root / top)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(e.path());
      std::string line;
      std::smatch m;
      for (int n = 1; std::getline(in, line); ++n) {
        const std::string code = line.substr(0, line.find("//"));
        if (std::regex_search(code, m, use))
          uses.push_back(fs::relative(e.path(), root).generic_string() + ":" + std::to_string(n) + ": " + m[0].str());
      }
    }
  }
  return uses;
}

// The file system is the platform's: elsewhere no file is opened, looked at,
// made or removed but through the platform's file API (libraries writing to
// a name they are given, as PLplot and netCDF do, are the platform's callers'
// business). System calls are found as the project writes them, with "::";
// a bare open( only with a name in quotes. file:line: what for each use found.
std::vector<std::string> fileSystemUses(const fs::path& root) {
  static const std::regex use(
      R"((#\s*include\s*<(filesystem|fstream|sys/stat\.h|dirent\.h|fcntl\.h)>)|)"
      R"(\bstd::(filesystem|[io]?fstream)\b|)"
      R"(\bf?open\s*\(\s*"|\bfopen\s*\(|)"
      R"(::(open|openat|stat|lstat|fstatat|unlink|rmdir|mkdir|rename|opendir|readlink|chmod|truncate)\s*\()");
  std::vector<const char*> tops;
  for (const char* top : kTops)
    if (std::string(top) != "platform") tops.push_back(top);
  return usesBelow(root, tops, use);
}

TEST(Layers, OnlyThePlatformTouchesTheFileSystem) {
  const fs::path root = PCPORT_SOURCE_DIR;
  ASSERT_TRUE(fs::is_directory(root / "percola")) << "no source tree at " << root;
  const std::vector<std::string> uses = fileSystemUses(root);
  EXPECT_TRUE(uses.empty()) << joined(uses);
}

TEST(Layers, FileSystemUsesAreFound) {
  char tmpl[] = "/tmp/layers_fs_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path root = tmpl;
  const std::pair<const char*, const char*> files[] = {
      {"platform/p.cpp", "#include <filesystem>\nint a = ::stat(\"x\", &st);\n"},  // the platform may
      {"percola/a.cpp", "#include <fstream>\n"},
      {"percola/b.cpp", "std::filesystem::path p;\n"},
      {"percola/c.cpp", "  if (::unlink(path.c_str()) != 0) {}\n"},
      {"tools/t.cpp", "FILE* f = fopen(name, \"rb\");\n"},
      {"tools/u.cpp", "int fd = open(\"/etc/x\", 0);\n"},
      {"designer/d.cpp",
       "// std::ifstream in a comment\nint opened = reopen(3); f.open(x); statistic(2);\n"
       "  explicit Sweep(Solver& s) : open(s.reuse) {}\n"},
  };
  for (const auto& [file, text] : files) {
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text;
  }
  const std::vector<std::string> uses = fileSystemUses(root);
  std::vector<std::string> where;
  for (const std::string& u : uses) where.push_back(u.substr(0, u.find(": ")));
  std::sort(where.begin(), where.end());
  EXPECT_EQ(where, (std::vector<std::string>{"percola/a.cpp:1", "percola/b.cpp:1", "percola/c.cpp:1", "tools/t.cpp:1",
                                            "tools/u.cpp:1"}))
      << joined(uses);
  std::error_code ec;
  fs::remove_all(root, ec);
}

// The system's error numbers are the platform's: above it a failure comes as
// a kind (pc::ErrorKind) and words (pc::errorText, pc::systemError), so no
// errno, <cerrno>, strerror or E... constant, anywhere above the platform.
const char* const kErrnoFree[] = {"screenfile", "designer", "tools", "percola", "python"};

std::vector<std::string> errorNumberUses(const fs::path& root) {
  static const std::regex use(
      R"(\berrno\b|#\s*include\s*<(cerrno|errno\.h)>|\bstrerror\b|)"
      R"(\bE(NOENT|NOTDIR|ISDIR|NODEV|NXIO|ACCES|PERM|ROFS|TXTBSY|NOSPC|FBIG|DQUOT|IO|BADF|NODATA|INVAL|EXIST|LOOP|)"
      R"(INTR|AGAIN|NAMETOOLONG|MFILE|NFILE|NOMEM|PIPE|XDEV|NOTEMPTY|NOTSUP)\b)");
  return usesBelow(root, std::vector<const char*>(std::begin(kErrnoFree), std::end(kErrnoFree)), use);
}

TEST(Layers, ErrorNumbersStayInThePlatform) {
  const fs::path root = PCPORT_SOURCE_DIR;
  ASSERT_TRUE(fs::is_directory(root / "screenfile")) << "no source tree at " << root;
  const std::vector<std::string> uses = errorNumberUses(root);
  EXPECT_TRUE(uses.empty()) << joined(uses);
}

TEST(Layers, ErrorNumberUsesAreFound) {
  char tmpl[] = "/tmp/layers_errno_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path root = tmpl;
  const std::pair<const char*, const char*> files[] = {
      {"platform/p.cpp", "#include <cerrno>\nreturn errno;\n"},  // the platform may
      {"screenfile/a.cpp", "#include <cerrno>\n"},
      {"designer/b.cpp", "if (err == ENOSPC) full();\n"},
      {"tools/c.cpp", "say(std::strerror(e));\n"},
      {"percola/case/d.cpp", "  int e = errno;\n"},
      {"percola/forms/e.cpp",
       "// errno in a comment\nint ENOSPCount = 2; bool EIOx; kind == pc::ErrorKind::DiskFull;\n"},
  };
  for (const auto& [file, text] : files) {
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text;
  }
  const std::vector<std::string> uses = errorNumberUses(root);
  std::vector<std::string> where;
  for (const std::string& u : uses) where.push_back(u.substr(0, u.find(": ")));
  std::sort(where.begin(), where.end());
  EXPECT_EQ(where, (std::vector<std::string>{"designer/b.cpp:1", "percola/case/d.cpp:1", "screenfile/a.cpp:1",
                                            "tools/c.cpp:1"}))
      << joined(uses);
  std::error_code ec;
  fs::remove_all(root, ec);
}

TEST(Layers, IncludesOfTheTreePointDownAndFormNoLoop) {
  const fs::path root = PCPORT_SOURCE_DIR;
  ASSERT_TRUE(fs::is_directory(root / "designer")) << "no source tree at " << root;
  const std::vector<Edge> edges = folderIncludes(root);
  // The check reads the tree: the arrows every program has are among those found.
  auto has = [&edges](const std::string& from, const std::string& to) {
    return std::any_of(edges.begin(), edges.end(),
                       [&](const Edge& e) { return e.from == from && e.to == to; });
  };
  EXPECT_TRUE(has("screenfile", "platform"));
  EXPECT_TRUE(has("designer/main", "designer/editor"));
  EXPECT_TRUE(has("designer/editor", "designer/session"));
  EXPECT_TRUE(has("designer", "designer/editor"));
  EXPECT_TRUE(has("percola/app", "percola/forms"));
  EXPECT_TRUE(has("tools/mentool", "screenfile"));
  const std::vector<std::string> faults = layerFaults(root);
  EXPECT_TRUE(faults.empty()) << joined(faults);
}

// Small trees in a temporary folder, each file with its includes.
struct TreeCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;  // path, include target
  std::vector<std::string> expected;                        // a fault containing each
};

TEST(Layers, FaultsOfSmallTreesAreFound) {
  const TreeCase cases[] = {
      {"one way down",
       {{"platform/a.h", "platform/b.h"},
        {"screenfile/s.cpp", "platform/a.h"},
        {"designer/main/m.cpp", "designer/editor/e.h"},
        {"designer/editor/e.h", "screenfile/s.h"}},
       {}},
      {"two folders including each other",
       {{"designer/main/m.cpp", "designer/editor/e.h"}, {"designer/editor/e.cpp", "designer/main/m.h"}},
       {"include loop: designer/editor -> designer/main -> designer/editor"}},
      {"a loop over three folders",
       {{"percola/app/a.cpp", "percola/forms/f.h"},
        {"percola/forms/f.cpp", "percola/solver/s.h"},
        {"percola/solver/s.cpp", "percola/app/a.h"}},
       {"include loop: percola/app -> percola/forms -> percola/solver -> percola/app"}},
      {"the platform including the screen file",
       {{"platform/p.cpp", "screenfile/s.h"}},
       {"platform/p.cpp: platform includes screenfile, a layer above it"}},
      {"the screen file including a program",
       {{"screenfile/s.cpp", "designer/screen/d.h"}},
       {"screenfile/s.cpp: screenfile includes designer/screen, a layer above it"}},
      {"the designer's dialogs including its editor",
       {{"designer/dialogs/d.cpp", "designer/editor/e.h"}, {"designer/editor/e.cpp", "designer/session/s.h"}},
       {"designer/dialogs/d.cpp: designer/dialogs includes designer/editor, a designer layer above it"}},
      {"the designer's top folder including its layers",
       {{"designer/ported.h", "designer/screen/s.h"}, {"designer/ported.h", "designer/editor/e.h"},
        {"designer/ported.h", "designer/main/m.h"}},
       {}},
      {"a designer layer including the designer's top folder",
       {{"designer/editor/e.cpp", "designer/ported.h"}, {"designer/main/m.cpp", "designer/ported.h"}},
       {"designer/editor/e.cpp: designer/editor includes designer, a designer layer above it",
        "designer/main/m.cpp: designer/main includes designer, a designer layer above it"}},
      {"the Python module on top of percola's libraries",
       {{"python/calls.cpp", "percola/batch/run.h"}, {"python/module.cpp", "python/calls.h"}},
       {}},
      {"percola including the Python module",
       {{"percola/batch/run.cpp", "python/calls.h"}},
       {"percola/batch/run.cpp: percola/batch includes python, a layer above it"}},
      {"one program including another",
       {{"tools/mentool/m.cpp", "percola/forms/f.h"}},
       {"tools/mentool/m.cpp: tools/mentool includes percola/forms, another program's"}},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.what);
    char tmpl[] = "/tmp/layers_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path root = tmpl;
    for (const auto& [file, target] : c.files) {
      fs::create_directories((root / file).parent_path());
      std::ofstream out(root / file, std::ios::app);
      out << "// a comment\n#include <vector>\n#include \"" << target << "\"\n";
    }
    const std::vector<std::string> faults = layerFaults(root);
    if (c.expected.empty()) {
      EXPECT_TRUE(faults.empty()) << joined(faults);
    }
    for (const std::string& want : c.expected)
      EXPECT_TRUE(std::any_of(faults.begin(), faults.end(),
                              [&](const std::string& f) { return f.find(want) != std::string::npos; }))
          << "expected \"" << want << "\" among:\n"
          << joined(faults);
    std::error_code ec;
    fs::remove_all(root, ec);
  }
}

}  // namespace
