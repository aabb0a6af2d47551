// The RemoteDesktop portal over the session bus (Qt D-Bus), answering from Qt's event loop.
#pragma once

#include <memory>

#include "platform/PortalKeyOutput.h"

namespace glidra {

// Never throws: without a session bus or a portal, every request fails with the bus's message.
std::unique_ptr<TRemoteDesktopPortal> CreateRemoteDesktopPortal();

} // namespace glidra
