// Program start on Windows: the per-user working folder (made and filled from the program's
// own folder on first start), the key output, the keyboard window and the message loop.
#include <exception>
#include <memory>
#include <string>

#include "platform/KeyOutput.h"
#include "platform/WorkFolder.h"
#include "ui/UnitMain_win32.h"

namespace {

int Fail(const std::string& message) {
  std::wstring text(message.size() * 2 + 1, L'\0');
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, message.c_str(), -1, text.data(),
                                      static_cast<int>(text.size()));
  text.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
  ::MessageBoxW(nullptr, text.c_str(), L"Glidra Prototype", MB_OK | MB_ICONERROR);
  return 1;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  std::unique_ptr<glidra::TFormMain> FormMain;
  try {
    glidra::EnterWorkFolder(glidra::DefaultWorkFolder(), glidra::ProgramFolder(),
                            {"words.txt", "worddict.dat"});
    FormMain = std::make_unique<glidra::TFormMain>(glidra::CreateSystemKeyOutput());
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  FormMain.reset();
  return static_cast<int>(message.wParam);
}
