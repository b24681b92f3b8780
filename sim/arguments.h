#pragma once
// The simulator's command line, read into what the program runs with. Pure: it touches no
// port and prints nothing, so every option and every mistake is table-tested.

#include <string>
#include <vector>

#include "sim/options.h"

namespace vorn::sim {

constexpr int kDefaultSimPort = 15;

struct SimArguments {
  // WriteFirmware: write firmwareFile for options.model and end.
  enum class Action { Run, Help, Version, WriteFirmware };
  Action action = Action::Run;
  Options options;
  int port = kDefaultSimPort;
  std::string portsFolder;   // the ports folder to publish in
  bool quiet = false;        // no journal on the terminal
  bool replace = false;      // may borrow a COMn link it did not make
  std::string firmwareFile;  // for Action::WriteFirmware
};

// Reads the arguments after the program name. `portsFolder` is the folder used when
// --ports is not given. False with the reason in `error`, for WrongArgumentsLine.
bool ParseSimArguments(const std::vector<std::string>& args, const std::string& portsFolder,
                       SimArguments& out, std::string& error);

}  // namespace vorn::sim
