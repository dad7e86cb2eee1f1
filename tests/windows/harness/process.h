// Runs a program of the host with a time limit and collects what it wrote.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace wine_harness {

struct ProcessResult {
  bool started = false;   // the program could be started at all
  bool timedOut = false;  // it was stopped (with its whole process group) at the time limit
  int exitCode = -1;      // exit status, or -1 when it ended by a signal
  std::string output;     // standard output
  std::string errors;     // standard error
};

struct ProcessOptions {
  std::map<std::string, std::string> environment;  // set on top of the inherited environment
  std::vector<std::string> unset;                  // removed from the inherited environment
  std::chrono::milliseconds timeout{60000};
  std::string workingDirectory;  // empty: the current one
};

// Runs argv[0] (looked up in PATH) with the arguments and waits for it, at most the timeout.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options);

// A program that keeps running in the background until Stop() or destruction, in its own
// process group.
class BackgroundProcess {
 public:
  BackgroundProcess() = default;
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;
  ~BackgroundProcess();

  // Starts the program; extraFd, when not -1, stays open in the child under the same number.
  bool Start(const std::vector<std::string>& argv, const ProcessOptions& options,
             int extraFd = -1);
  // Waits for the program to end by itself, at most the timeout; true if it ended.
  bool Wait(std::chrono::milliseconds timeout);
  // Ends the program and its process group (TERM, then KILL after a grace time).
  void Stop();
  bool Running() const { return pid_ > 0 && !ended_; }
  int ExitCode() const { return exitCode_; }
  std::string Output() const;  // standard output so far
  std::string Errors() const;  // standard error so far

 private:
  int pid_ = -1;
  bool ended_ = false;
  int exitCode_ = -1;
  std::string outPath_;
  std::string errPath_;
};

// Text with Windows line ends ("\r\n") with Unix ones instead.
std::string UnixLines(const std::string& text);
// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& data);
bool FileExists(const std::string& path);
// A new empty folder under $TMPDIR (or /tmp) with the given name prefix.
std::string MakeTempFolder(const std::string& prefix);
// Removes a folder tree; true if it is gone.
bool RemoveTree(const std::string& path);

}  // namespace wine_harness
