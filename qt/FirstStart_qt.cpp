/*
 * Sets up the working folder at start. It chooses the folder, seeds the data folder with a word
 * list and installed frequency files, and makes it current. When needed, it then compiles the
 * dictionary on a worker thread while a topmost busy window runs a local event loop. Any failure
 * becomes one message, printed to stderr and optionally shown in a box.
 */
#include "qt/FirstStart_qt.h"

#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>

#include "app/DataFolder.h"

namespace glidra {

namespace fs = std::filesystem;

namespace {

const QString Title = QStringLiteral("Glidra Prototype");

// Compiles on a worker thread while a busy window, which never takes the focus, stays on top.
void CompileWithProgress(const fs::path& folder) {
  // The labels and bar become children of window through its layout, so they go when window leaves
  // scope.
  QWidget window(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  window.setAttribute(Qt::WA_ShowWithoutActivating);
  window.setWindowTitle(Title);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("Compiling... Please wait!")));
  layout->addWidget(
      new QLabel(QStringLiteral("First start: the word list is compiled into\n%1")
                     .arg(QString::fromStdString((folder / DictionaryName).string()))));
  auto* bar = new QProgressBar;
  bar->setRange(0, 0); // busy: the compile reports no steps
  layout->addWidget(bar);
  window.show();

  QEventLoop loop;
  std::exception_ptr failure;
  // The worker uses loop and failure by reference; both outlive it because join runs before they
  // leave scope. quit is queued to loop's thread, so it takes effect inside exec even if the
  // compile ends before exec starts.
  std::thread worker([&] {
    try {
      CompileDictionary(folder);
    } catch (...) {
      failure = std::current_exception();
    }
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // Paint events still run for the busy bar, while clicks and keys wait until the loop ends.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  // The compile's exception is carried across threads and raised on the calling thread.
  if (failure) std::rethrow_exception(failure);
}

} // namespace

void EnterWorkingFolder(bool messageBox) {
  std::string problem;
  // problem keeps the first message only. A failure to provide files is recorded, yet the folder
  // is still entered, and the outer catch leaves that message untouched.
  try {
    const TWorkingFolder choice = ChooseWorkingFolder(fs::current_path(), UserDataFolder());
    if (choice.IsDataFolder) {
      try {
        const fs::path source = ProvideWordList(choice.Folder, WordListSources());
        if (!source.empty())
          std::fprintf(stderr, "glidra: copied the word list %s into %s\n", source.c_str(),
                       choice.Folder.c_str());
        // The installed word frequencies, where the folder has none of its own.
        const fs::path installed = ProgramDataFolder();
        if (!installed.empty())
          for (const std::string& name :
               ProvideFiles(choice.Folder, installed, {FrequencyName, WordPairsName}))
            std::fprintf(stderr, "glidra: copied %s into %s\n", (installed / name).c_str(),
                         choice.Folder.c_str());
      } catch (const std::exception& e) {
        problem = e.what();
      }
    }
    fs::current_path(choice.Folder);
    // Compiling is skipped when providing the files failed.
    if (choice.IsDataFolder && problem.empty() && NeedsDictionary(choice.Folder)) {
      std::fprintf(stderr, "glidra: compiling %s ...\n", (choice.Folder / DictionaryName).c_str());
      CompileWithProgress(choice.Folder);
    }
  } catch (const std::exception& e) {
    if (problem.empty()) problem = e.what();
  }
  if (problem.empty()) return;
  std::fprintf(stderr, "glidra: %s\n", problem.c_str());
  if (messageBox) QMessageBox::warning(nullptr, Title, QString::fromStdString(problem));
}

} // namespace glidra
