// Subcommands of the kwj6 tool. Each subcommand lives in its own file and is listed once in the
// table of main.cpp.
#pragma once

#include <string>

struct Kwj6Command {
  const char* name;
  const char* usage;    // arguments after the name
  const char* summary;  // one line
  int (*run)(int argc, char** argv);  // argv[0] is the subcommand's name; returns the exit code
};

int RunDemoCommand(int argc, char** argv);
int RunEncodeCommand(int argc, char** argv);
int RunDecodeCommand(int argc, char** argv);
int RunInfoCommand(int argc, char** argv);
int RunCaptureCommand(int argc, char** argv);
int RunConvertCommand(int argc, char** argv);

// The forms of decode and info for a recording (an AVI file of KWJ6 samples); args.positional
// holds the input and, for decode, the output.
struct ParsedArguments;
int DecodeRecordingCommand(const ParsedArguments& args);
int RecordingInfoCommand(const std::string& path);
