// Qt's own texts (buttons of standard dialogs, the context menu of an edit)
// in Russian, like the rest of the interface. The translations come from
// Debian's qt6-translations-l10n; without them those texts stay English.
#pragma once

#include <QTranslator>

namespace kantira {

// Loads Qt's Russian translation into `translator` and installs it in the
// application; false when the translation files are missing.
bool installQtTranslation(QTranslator& translator);

} // namespace kantira
