// Types TEXT (UTF-8) into the focused window through the keyboard's own key output, one
// character event per UTF-16 unit, as the keyboard types a tapped character: for the Wine
// end-to-end test of characters that no key of the layout carries (an emoji's surrogate pair).
//
// usage: win32_key_sender.exe TEXT
#include <exception>
#include <string>

#include "platform/SystemKeyOutput.h"
#include "text/UTF8.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  try {
    auto output = glidra::CreateSystemKeyOutput();
    for (char16_t unit : glidra::UTF8ToUTF16(argv[1])) {
      output->CharPress(unit);
      output->CharRelease(unit);
    }
  } catch (const std::exception&) {
    return 1;
  }
  return 0;
}
