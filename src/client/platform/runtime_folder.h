// Qt keeps per-session files (the single-instance lock among them) in
// XDG_RUNTIME_DIR. A desktop login sets it; under Xvfb, ssh or su it is
// missing, and Qt warns at every use before falling back to a folder in
// /tmp. Making a private folder there first, before Qt looks, keeps the
// start quiet; a folder of that name which is not private to this user is
// left alone, and Qt's warning then stands.
#pragma once

#include <QString>

namespace kantira::platform {

// Leaves a set XDG_RUNTIME_DIR as it is; otherwise makes <temp>/runtime-<user>
// (mode 0700) and sets the variable to it. Returns the folder the variable
// now names, empty when it stays unset.
QString ensureRuntimeFolder();

} // namespace kantira::platform
