// Keyboard layout switching for edits that expect one language.
#pragma once

#include <QString>

namespace kantira::platform {

inline constexpr int kLanguageRussian = 1049;
inline constexpr int kLanguageEnglishUs = 1033;

// The layout name of a language ID: "0000" and the ID as four upper-case
// hexadecimal digits (1049 gives "00000419").
QString keyboardLayoutName(int languageId);

// The indicator text of a language ID: "РУ" for Russian, "EN" otherwise.
QString keyboardLayoutIndicator(int languageId);

// Activates a keyboard layout of the language for the program where the
// platform allows it. Returns false when nothing was switched (no such
// facility, or no layout of that language installed).
bool activateKeyboardLayout(int languageId);

// Activates the layout of the language and returns its indicator text.
QString SwitchKeyboardLayout(int languageId);

} // namespace kantira::platform
