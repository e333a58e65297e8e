// Opening a file with the desktop's default application for it.
#pragma once

#include <QString>

namespace kantira::platform {

// Hands `path` (never empty) to the desktop, which opens it with the
// application associated with its type. Throws std::runtime_error naming
// the file when the desktop cannot start that application.
void OpenWithShell(const QString& path);

} // namespace kantira::platform
