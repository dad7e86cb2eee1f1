/*
 * Child processes run here under a time limit, with their output sent to temporary files, so a
 * talkative child cannot block on a full pipe and its output can be read while it runs. RunProcess
 * covers one run from start to clean-up, while BackgroundProcess keeps the process id and the
 * files between calls. Both rest on the same steps: Spawn starts the child in its own group,
 * WaitFor polls for its end and KillGroup ends the group. The file and folder helpers at the end
 * serve the rest of the harness.
 */
#include "tests/windows/harness/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace wine_harness {
namespace {

// An empty TMPDIR counts as not set.
std::string TempRoot() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// A new empty file for a child's output; the path is returned, the file stays.
std::string MakeOutputFile() {
  std::string path = TempRoot() + "/wine-harness-out.XXXXXX";
  // mkstemp replaces the X characters inside `path` itself, so the string returned is the real
  // name.
  int fd = mkstemp(path.data());
  if (fd < 0) {
    return "";
  }
  close(fd);
  return path;
}

// Inherited entries that are overridden or unset are left out first and the overrides appended
// last, so an overridden name appears once. A name in both lists ends up set.
std::vector<std::string> BuildEnvironment(const ProcessOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool dropped = options.environment.count(name) != 0;
    for (const std::string& u : options.unset) {
      dropped = dropped || u == name;
    }
    if (!dropped) {
      env.push_back(entry);
    }
  }
  for (const auto& [name, value] : options.environment) {
    env.push_back(name + "=" + value);
  }
  return env;
}

// fork + exec with the child in its own process group; -1 if it cannot start.
int Spawn(const std::vector<std::string>& argv, const ProcessOptions& options,
          const std::string& outPath, const std::string& errPath, int extraFd) {
  if (argv.empty() || outPath.empty() || errPath.empty()) {
    return -1;
  }
  // The pointer lists below refer to the strings in `argv` and `env`, which must stay unchanged
  // until exec. They are built before the fork so that the child need not allocate memory, which
  // could hang if another thread held the heap's lock at that moment.
  std::vector<std::string> env = BuildEnvironment(options);
  std::vector<char*> args;
  for (const std::string& a : argv) {
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) {
    envp.push_back(const_cast<char*>(e.c_str()));
  }
  envp.push_back(nullptr);

  // A pipe closed on exec tells the parent whether exec worked.
  int status[2];
  if (pipe2(status, O_CLOEXEC) != 0) {
    return -1;
  }
  pid_t pid = fork();
  if (pid < 0) {
    close(status[0]);
    close(status[1]);
    return -1;
  }
  if (pid == 0) {
    setpgid(0, 0);
    // A child that reads its standard input gets end of file at once instead of waiting for the
    // test's own input.
    int in = open("/dev/null", O_RDONLY);
    // Without O_CREAT the file must already exist. Truncating drops what an earlier run left in
    // it.
    int out = open(outPath.c_str(), O_WRONLY | O_TRUNC);
    int err = open(errPath.c_str(), O_WRONLY | O_TRUNC);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
      // _exit leaves out the exit handlers and the buffered output that the child inherited from
      // the parent.
      _exit(127);
    }
    if (extraFd >= 0) {
      // The flag is cleared in the child only, so the parent's descriptor stays as it was for
      // other children.
      int flags = fcntl(extraFd, F_GETFD);
      fcntl(extraFd, F_SETFD, flags & ~FD_CLOEXEC);
    }
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) {
      _exit(127);
    }
    execvpe(args[0], args.data(), envp.data());
    // exec returns only on failure, and errno is saved before write can change it.
    int e = errno;
    ssize_t ignored = write(status[1], &e, sizeof e);
    (void)ignored;
    _exit(127);
  }
  setpgid(pid, pid);  // also from the parent, so that the group exists before any kill
  // The parent must close its own write end, or the read below would never see the end of the
  // pipe.
  close(status[1]);
  int childErrno = 0;
  ssize_t n = read(status[0], &childErrno, sizeof childErrno);
  close(status[0]);
  // Bytes in the pipe are the errno of a failed exec, and the child is then reaped here. A
  // successful exec closes the pipe and the read gives 0.
  if (n > 0) {
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

// Waits for pid at most the timeout; fills the exit code when it ended.
bool WaitFor(int pid, std::chrono::milliseconds timeout, int& exitCode) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    // WNOHANG gives 0 while the child runs, so a timeout of zero is a single check. Once the child
    // is reaped its id must not be waited for again.
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      // A child ended by a signal has no exit status and is reported as -1.
      exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return true;
    }
    if (r < 0 && errno != EINTR) {
      exitCode = -1;
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The negative id addresses the whole group, which includes helpers the child started and left in
// it. SIGKILL follows only if the child itself has not ended within three seconds.
void KillGroup(int pid) {
  kill(-pid, SIGTERM);
  int ignored = 0;
  if (!WaitFor(pid, std::chrono::milliseconds(3000), ignored)) {
    kill(-pid, SIGKILL);
    WaitFor(pid, std::chrono::milliseconds(10000), ignored);
  }
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  ProcessResult result;
  std::string outPath = MakeOutputFile();
  std::string errPath = MakeOutputFile();
  // If a temporary file could not be made, its path is empty, Spawn refuses, and `started` stays
  // false.
  int pid = Spawn(argv, options, outPath, errPath, -1);
  if (pid > 0) {
    result.started = true;
    if (!WaitFor(pid, options.timeout, result.exitCode)) {
      result.timedOut = true;
      KillGroup(pid);
      result.exitCode = -1;
    }
  }
  // The files are read after the child has ended or been killed, so a run that timed out still
  // returns what it wrote.
  result.output = ReadFile(outPath);
  result.errors = ReadFile(errPath);
  if (!outPath.empty()) {
    unlink(outPath.c_str());
  }
  if (!errPath.empty()) {
    unlink(errPath.c_str());
  }
  return result;
}

BackgroundProcess::~BackgroundProcess() {
  Stop();
  if (!outPath_.empty()) {
    unlink(outPath_.c_str());
  }
  if (!errPath_.empty()) {
    unlink(errPath_.c_str());
  }
}

bool BackgroundProcess::Start(const std::vector<std::string>& argv, const ProcessOptions& options,
                              int extraFd) {
  // One object follows one child, so an earlier one is stopped first. The output files are reused,
  // and the next successful start empties them.
  Stop();
  if (outPath_.empty()) {
    outPath_ = MakeOutputFile();
    errPath_ = MakeOutputFile();
  }
  pid_ = Spawn(argv, options, outPath_, errPath_, extraFd);
  ended_ = false;
  exitCode_ = -1;
  return pid_ > 0;
}

bool BackgroundProcess::Wait(std::chrono::milliseconds timeout) {
  // With no child started, or one already reaped, there is nothing to wait for and the answer is
  // true.
  if (pid_ <= 0 || ended_) {
    return true;
  }
  ended_ = WaitFor(pid_, timeout, exitCode_);
  return ended_;
}

void BackgroundProcess::Stop() {
  if (pid_ > 0 && !ended_) {
    // The check without waiting picks up the real exit code of a child that ended by itself; only
    // one still running is killed and given -1.
    if (!WaitFor(pid_, std::chrono::milliseconds(0), exitCode_)) {
      KillGroup(pid_);
      exitCode_ = -1;
    }
    ended_ = true;
  }
}

std::string BackgroundProcess::Output() const { return ReadFile(outPath_); }
std::string BackgroundProcess::Errors() const { return ReadFile(errPath_); }

// Only a carriage return directly before a line feed is dropped: "a\r\r\n" becomes "a\r\n", and a
// lone one stays.
std::string UnixLines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      out += text[i];
    }
  }
  return out;
}

// A file that cannot be opened and an empty file both give empty text, so callers cannot tell them
// apart.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return "";
  }
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

// Folders count as well, and a symbolic link counts only if its target exists.
bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The folder stays until the caller removes it, for example with RemoveTree; an empty string means
// it could not be made.
std::string MakeTempFolder(const std::string& prefix) {
  std::string path = TempRoot() + "/" + prefix + ".XXXXXX";
  if (mkdtemp(path.data()) == nullptr) {
    return "";
  }
  return path;
}

bool RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  // The answer depends on whether the path is gone, so one that never existed also gives true.
  return !std::filesystem::exists(path, ec);
}

}  // namespace wine_harness

#include "tests/windows/harness/environment.h"

namespace wine_harness {

// With ZR_WINE_ARCH set to "win32", the area "dialogs" lies at "i686/dialogs" below the artefact
// folder, otherwise at "dialogs". A folder that already exists is kept with its contents.
std::string ArtifactFolder(const std::string& area) {
  // The runs for the 32-bit images keep theirs apart, as both runs may be under way at once.
  const char* arch = std::getenv("ZR_WINE_ARCH");
  bool i686 = arch != nullptr && std::string(arch) == "win32";
  std::string path = std::string(ZR_ARTIFACT_DIR) + (i686 ? "/i686/" : "/") + area;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return path;
}

}  // namespace wine_harness
