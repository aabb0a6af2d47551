// Program start on Windows: the working folder (the per-user data folder, set up from the
// program's folder on the first start), the key output, the keyboard window and the message
// loop. A missing dictionary is compiled through the window's own "&Compile" at once.
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "app/DataFolder.h"
#include "platform/SystemKeyOutput.h"
#include "win32/UnitMain_win32.h"

namespace {

namespace fs = std::filesystem;

void Report(const std::string& message, UINT icon) {
  std::wstring text(message.size() + 1, L'\0');
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, message.c_str(), -1, text.data(),
                                      static_cast<int>(text.size()));
  text.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
  ::MessageBoxW(nullptr, text.c_str(), L"Glidra Prototype", MB_OK | icon);
}

// Enters the working folder; a problem is shown, and the keyboard starts all the same, so that
// the user can put a word list in place and compile it. True when a dictionary is wanted.
bool EnterWorkingFolder() {
  std::string problem;
  bool needsDictionary = false;
  try {
    const fs::path program = glidra::ProgramDataFolder();
    const glidra::TWorkingFolder choice =
        glidra::ChooseWorkingFolder(fs::current_path(), glidra::UserDataFolder(), program);
    if (choice.IsDataFolder) {
      try {
        glidra::ProvideWordList(choice.Folder, glidra::WordListSources());
        glidra::ProvideFiles(choice.Folder, program,
                             {glidra::DictionaryName, glidra::FrequencyName});
      } catch (const std::exception& e) {
        problem = e.what();
      }
    }
    fs::current_path(choice.Folder);
    needsDictionary =
        choice.IsDataFolder && problem.empty() && glidra::NeedsDictionary(choice.Folder);
  } catch (const std::exception& e) {
    if (problem.empty()) problem = e.what();
  }
  if (!problem.empty()) Report(problem, MB_ICONWARNING);
  return needsDictionary;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const bool needsDictionary = EnterWorkingFolder();
  std::unique_ptr<glidra::TFormMain> FormMain;
  try {
    FormMain = std::make_unique<glidra::TFormMain>(glidra::CreateSystemKeyOutput());
  } catch (const std::exception& e) {
    Report(e.what(), MB_ICONERROR);
    return 1;
  }
  if (needsDictionary) FormMain->Controller->Compile1Click();
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  FormMain.reset();
  return static_cast<int>(message.wParam);
}
