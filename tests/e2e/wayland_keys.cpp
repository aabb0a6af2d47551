// Types through the Wayland key output, for the end-to-end tests of the key output alone. Reads
// commands from stdin, one per line, and prints "ok" after each:
//   text UTF8...    every UTF-16 unit pressed and released (with Shift around it while held)
//   shift on|off, backspace, enter
//   burst N M       N characters cycling through M distinct ones from U+4E00 on, at full speed
#include <algorithm>
#include <iostream>
#include <string>

#include "platform/KeyOutput_wayland.h"
#include "text/UTF8.h"

using namespace glidra;

int main() {
  std::unique_ptr<TKeyOutput> output;
  try {
    output = CreateWaylandKeyOutput();
  } catch (const std::exception& e) {
    std::cerr << "wayland_keys: " << e.what() << "\n";
    return 1;
  }
  std::cout << "ready" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    const size_t space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
    if (command == "text") {
      for (char16_t unit : UTF8ToUTF16(arg)) {
        output->CharPress(unit);
        output->CharRelease(unit);
      }
    } else if (command == "shift") {
      if (arg == "on")
        output->ShiftPress();
      else
        output->ShiftRelease();
    } else if (command == "backspace") {
      output->BackspacePress();
      output->BackspaceRelease();
    } else if (command == "enter") {
      output->EnterPress();
      output->EnterRelease();
    } else if (command == "burst") {
      const size_t split = arg.find(' ');
      const int n = std::stoi(arg.substr(0, split));
      const int distinct = split == std::string::npos ? n : std::stoi(arg.substr(split + 1));
      for (int i = 0; i < n; ++i) {
        const char16_t unit = static_cast<char16_t>(0x4E00 + i % std::max(distinct, 1));
        output->CharPress(unit);
        output->CharRelease(unit);
      }
    } else if (!command.empty()) {
      std::cerr << "wayland_keys: unknown command \"" << command << "\"\n";
      return 2;
    }
    std::cout << "ok" << std::endl;
  }
  return 0;
}
