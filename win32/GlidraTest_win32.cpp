// Program start on Windows: the working folder (the per-user data folder, set up from the
// program's folder on the first start), the key output, the keyboard window and the message
// loop. The dictionary is read from the program's folder until the user compiles their own; one
// that is missing in both is compiled through the window's own "&Compile" at once. Problems show
// on the keyboard's message line.
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "app/DataFolder.h"
#include "platform/SystemKeyOutput.h"
#include "win32/UnitMain_win32.h"

namespace {

namespace fs = std::filesystem;

// Only for a keyboard that cannot start: there is no window to show it in.
void Report(const std::string& message, UINT icon) {
  std::wstring text(message.size() + 1, L'\0');
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, message.c_str(), -1, text.data(),
                                      static_cast<int>(text.size()));
  text.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
  ::MessageBoxW(nullptr, text.c_str(), L"Glidra Prototype", MB_OK | icon);
}

struct TStart {
  std::string Problem;
  fs::path InstalledDictionary; // read while the working folder has no dictionary of its own
  bool NeedsDictionary = false;
};

// Enters the working folder; a problem is kept for the message line, and the keyboard starts all
// the same, so that the user can put a word list in place and compile it.
TStart EnterWorkingFolder() {
  TStart start;
  try {
    const fs::path program = glidra::ProgramDataFolder();
    const glidra::TWorkingFolder choice =
        glidra::ChooseWorkingFolder(fs::current_path(), glidra::UserDataFolder(), program);
    if (choice.IsDataFolder) {
      try {
        glidra::ProvideWordList(choice.Folder, glidra::WordListSources());
        glidra::ProvideFiles(choice.Folder, program,
                             {glidra::FrequencyName, glidra::WordPairsName});
      } catch (const std::exception& e) {
        start.Problem = e.what();
      }
      start.InstalledDictionary = program / glidra::DictionaryName;
    }
    fs::current_path(choice.Folder);
    std::error_code ignored;
    start.NeedsDictionary = choice.IsDataFolder && start.Problem.empty() &&
                            glidra::NeedsDictionary(choice.Folder) &&
                            !fs::exists(start.InstalledDictionary, ignored);
  } catch (const std::exception& e) {
    if (start.Problem.empty()) start.Problem = e.what();
  }
  return start;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const TStart start = EnterWorkingFolder();
  std::unique_ptr<glidra::TFormMain> FormMain;
  try {
    FormMain = std::make_unique<glidra::TFormMain>(glidra::CreateSystemKeyOutput());
  } catch (const std::exception& e) {
    Report(e.what(), MB_ICONERROR);
    return 1;
  }
  glidra::TKeyboardController& controller = *FormMain->Controller;
  if (!start.InstalledDictionary.empty())
    controller.ReadInstalledDictionary(start.InstalledDictionary.string());
  if (start.NeedsDictionary) controller.Compile1Click();
  if (!start.Problem.empty()) {
    controller.Error = start.Problem;
    ::InvalidateRect(FormMain->Handle, nullptr, FALSE);
  }
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  FormMain.reset();
  return static_cast<int>(message.wParam);
}
