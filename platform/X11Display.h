// Whether the X display that the X11 window will use answers, asked before Qt starts: Qt aborts
// the program when it cannot connect.
#pragma once

#include <string>

namespace glidra {

// "" when the display named by $DISPLAY accepts a connection, else a message for the user
// ("cannot connect to the X display ':1'", or that DISPLAY is not set). Never throws.
std::string X11DisplayProblem();

} // namespace glidra
