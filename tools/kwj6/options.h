// Command-line options of the kwj6 subcommands: positional arguments and "--name VALUE" (or
// "--name=VALUE") options, each name allowed once.
#pragma once

#include <map>
#include <string>
#include <vector>

struct ParsedArguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;  // by name without the dashes
  bool help = false;                           // --help or -h was given
};

// Parses argv[1..argc-1] (argv[0] is the subcommand) with the option names the subcommand knows.
// False with a one-line message for an unknown option, a missing value or a repeated option.
bool ParseArguments(int argc, char** argv, const std::vector<std::string>& optionNames,
                    ParsedArguments* out, std::string* error);

// "WxH" with positive numbers, e.g. "320x240".
bool ParseSize(const std::string& text, int* width, int* height);

// A whole decimal number from minimum to maximum.
bool ParseNumber(const std::string& text, int minimum, int maximum, int* value);

// Prints "kwj6 COMMAND: message" to standard error and returns the exit status.
int Fail(const char* command, const std::string& message, int status = 1);
