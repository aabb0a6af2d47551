// The start in the keyboard's working folder (DataFolder.h), with Qt's help for what the user
// must see: a small window while the first start compiles the dictionary, and problems.
#pragma once

namespace glidra {

// Makes the working folder the current folder and, when it is the data folder, provides its
// word list and compiles it while a small window shows that the keyboard is busy. Needs the
// application object. Never throws: a problem is printed and shown in a message box (unless
// messageBox is false: where no window of Qt's can be seen, a modal box would wait forever), and
// the keyboard starts anyway (taps need no dictionary).
void EnterWorkingFolder(bool messageBox = true);

} // namespace glidra
