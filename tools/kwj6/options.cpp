/*
 * Turns the raw argument strings into positionals, named options and checked numbers.
 * ParseArguments knows names but not meanings; commands pass the values on to ParseNumber or
 * ParseSize, and report problems through Fail, whose result they return.
 */
#include "tools/kwj6/options.h"

#include <algorithm>
#include <cstdio>

bool ParseArguments(int argc, char** argv, const std::vector<std::string>& optionNames,
                    ParsedArguments* out, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      out->help = true;
      continue;
    }
    // A lone "-" counts as positional, which lets a command use it for standard output.
    if (arg.size() < 2 || arg[0] != '-') {
      out->positional.push_back(arg);
      continue;
    }
    const size_t equals = arg.find('=');
    // For "--size=320x240" equals is 6, so four characters from offset 2 give "size". A
    // single-dash argument gets an empty name and is refused below.
    const std::string name = arg.compare(0, 2, "--") == 0 ? arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2) : "";
    if (name.empty() || std::find(optionNames.begin(), optionNames.end(), name) == optionNames.end()) {
      *error = "unknown option '" + arg + "'";
      return false;
    }
    if (out->options.count(name)) {
      *error = "option --" + name + " given twice";
      return false;
    }
    if (equals != std::string::npos) {
      out->options[name] = arg.substr(equals + 1);
    } else if (i + 1 < argc) {
      // The next argument is taken as the value even when it starts with a dash.
      out->options[name] = argv[++i];
    } else {
      *error = "option --" + name + " needs a value";
      return false;
    }
  }
  return true;
}

bool ParseNumber(const std::string& text, int minimum, int maximum, int* value) {
  // Nine digits reach at most 999999999, so v cannot overflow an int.
  if (text.empty() || text.size() > 9) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < minimum || v > maximum) return false;
  *value = v;
  return true;
}

bool ParseSize(const std::string& text, int* width, int* height) {
  // Splits at the first x; "320x240x2" fails because "240x2" is not a number.
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  return ParseNumber(text.substr(0, x), 1, 65535, width) &&
         ParseNumber(text.substr(x + 1), 1, 65535, height);
}

int Fail(const char* command, const std::string& message, int status) {
  std::fprintf(stderr, "kwj6 %s: %s\n", command, message.c_str());
  return status;
}
