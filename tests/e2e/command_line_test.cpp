// The command lines of vistel2 and ./run: --help and --version on standard
// output with status 0, an unknown argument refused with the usage on
// standard error and status 2, and the version the build was given.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

// POSIX leaves the declaration of environ to the program. The child is started with the
// environment of the test itself.
extern char** environ;

namespace {

struct Result {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out, err;
};

// A file that cannot be opened reads as an empty string.
std::string slurp(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Runs argv with standard input from /dev/null and its two outputs in files.
Result run(const std::vector<std::string>& argv) {
  // The folder holds nothing but the two output files and is deleted on return, after both have
  // been read. The child itself stays in the current folder of the test.
  e2e::WorkDir wd(false);
  const std::string out = wd.file("out"), err = wd.file("err");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  // The pointers refer to the strings of argv, which outlive the call; posix_spawn takes char* but
  // does not change them.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Result r;
  pid_t pid;
  // posix_spawn does not search PATH, so argv[0] has to be a path, such as /bin/bash.
  int e = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  EXPECT_EQ(e, 0) << "cannot start " << argv[0];
  // After a failed start pid has no value to wait for. The result keeps status -1 and empty
  // outputs.
  if (e != 0) return r;
  int st = 0;
  // Waiting comes before reading, so that the files hold all the program wrote.
  waitpid(pid, &st, 0);
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

TEST(CommandLine, Vistel2HelpVersionAndUnknownArguments) {
  const std::string vistel2 = e2e::programPath("vistel2");
  ASSERT_TRUE(std::filesystem::exists(vistel2)) << vistel2 << " is not built";
  for (const char* help : {"--help", "-h"}) {
    Result r = run({vistel2, help});
    EXPECT_EQ(r.status, 0) << help << r.err;
    EXPECT_NE(r.out.find("Usage: vistel2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
  Result v = run({vistel2, "--version"});
  EXPECT_EQ(v.status, 0) << v.err;
  // PCPORT_VERSION is a string literal that the compiler joins to its neighbours. The whole output
  // must match, newline included.
  EXPECT_EQ(v.out, "vistel2 " PCPORT_VERSION "\n");
  EXPECT_EQ(v.err, "");
  // A plain file name is refused just like an unknown option.
  for (const char* wrong : {"FILE.MEN", "--nothing", "-x"}) {
    SCOPED_TRACE(wrong);
    Result r = run({vistel2, wrong});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");  // no screen drawn, nothing on standard output
    EXPECT_NE(r.err.find(wrong), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Usage: vistel2"), std::string::npos) << r.err;
  }
}

TEST(CommandLine, RunScriptHelpAndUnknownCommands) {
  const std::string script = e2e::sourceDir() + "/run";
  ASSERT_TRUE(std::filesystem::exists(script)) << script;
  for (const char* help : {"--help", "-h", "help"}) {
    SCOPED_TRACE(help);
    // Starting bash explicitly means that the script needs no execute permission.
    Result r = run({"/bin/bash", script, help});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("./run vistel2"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
  Result v = run({"/bin/bash", script, "--version"});
  EXPECT_EQ(v.status, 0) << v.err;
  EXPECT_EQ(v.out, "pcport " PCPORT_VERSION "\n");
  EXPECT_EQ(v.err, "");
  Result r = run({"/bin/bash", script, "nonsense"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("nonsense"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("./run vistel2"), std::string::npos) << r.err;
}

}  // namespace
