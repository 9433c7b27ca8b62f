// Fuzz target: any command line (arguments split at zero bytes) is parsed
// into one action whose parts are consistent, or refused with a reason.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"

// Builds an argv from the input, hands it to the parser once, and checks the result by action; an
// abort is how a broken rule reaches the fuzzer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments = {"rupotxt"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  // Pushed even when empty: no input gives one empty argument, and "a" followed by a zero byte
  // gives "a" and "".
  arguments.push_back(current);
  std::vector<const char*> argv;
  // Pointers are taken only once the list is complete, since a later push_back could move the
  // strings and leave them dangling.
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  // The closing null that main's argv has; the count passed below comes from arguments, so it
  // leaves this out.
  argv.push_back(nullptr);
  const app::CommandLine command = app::parse_command_line(static_cast<int>(arguments.size()), argv.data());
  using Action = app::CommandLine::Action;
  switch (command.action) {
    case Action::usage_error:
      if (command.problem.empty()) std::abort();
      break;
    case Action::list_documents:
      if (command.disks.empty()) std::abort();
      break;
    case Action::cat_document:
      if (command.disks.size() != 1 || command.cat_document < 1 || command.cat_document > 21) std::abort();
      break;
    case Action::map_damage:
    case Action::recover_documents:
      if (command.disks.size() != 1) std::abort();
      break;
    case Action::export_documents:
      if (command.disks.empty() || command.json) std::abort();
      break;
    case Action::convert_interactively:
      if (command.disks.size() > 4 || command.json || !command.only.empty()) std::abort();
      if (command.merge && command.merged_reads.size() < 2) std::abort();
      break;
    default: break;
  }
  return 0;
}
