// Key-press filters of the diagnosis code edits and the SNILS edit as pure
// functions of the edit's state. The widget applies the result: it sets the
// text and caret when the filter rewrote them, then lets the edit insert
// `key` (Pass, Replace) or drops the key press (Discard).
#pragma once

#include <QChar>
#include <QString>

namespace kantira::input {

enum class KeyAction {
    Pass,    // the key reaches the edit unchanged
    Replace, // the edit receives `key` instead of the pressed character
    Discard, // the key press is dropped
};

// Key codes the filters let through untouched.
inline constexpr char16_t kBackspaceKey = 8;
inline constexpr char16_t kTabKey = 9;
inline constexpr char16_t kEnterKey = 13;

struct EditState {
    QString text;
    int caret = 0;     // characters before the caret
    int selection = 0; // length of the selection that starts at the caret
    friend bool operator==(const EditState&, const EditState&) = default;
};

struct KeyFilterResult {
    KeyAction action = KeyAction::Pass;
    QChar key;           // the character the edit receives unless discarded
    EditState state;     // the edit's state before the key is applied
    bool rewritten = false; // the filter changed text or caret
};

// Shapes an ICD-10 code: a letter, two digits, "." and a digit. The first key
// typed at the end of a three-character text becomes the full stop. Letters
// and digits are judged by Unicode category (Cyrillic letters are letters);
// upper-casing and the length limit of 5 are the edit's own.
KeyFilterResult DiagnosisCodeKeyFilter(const EditState& edit, QChar key);

// Shapes a SNILS as "ddd-ddd-ddd dd": only digits, separators added at the
// end as the caret reaches them, Backspace just after a separator's following
// digit removes both, at most 14 characters.
KeyFilterResult SnilsKeyFilter(const EditState& edit, QChar key);

} // namespace kantira::input
