// Whether the window system can blend a window with what lies beneath it.
#pragma once

namespace kantira::platform {

// False on X11 when no compositing manager runs: window opacity is then
// ignored and a "translucent" window is painted solid. True elsewhere.
bool windowTranslucencyAvailable();

} // namespace kantira::platform
