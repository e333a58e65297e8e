#include "client/input/key_filters.h"

#include <gtest/gtest.h>

#include <functional>

namespace kantira::input {
namespace {

using Filter = std::function<KeyFilterResult(const EditState&, QChar)>;

const QChar kBackspace(kBackspaceKey);
const QChar kTab(kTabKey);
const QChar kEnter(kEnterKey);

// What a line edit does with a key its filter let through: Backspace
// deletes the selection or the character before the caret; a character
// replaces the selection or is inserted at the caret (upper-cased and within
// the length limit when the edit says so).
struct LineEdit {
    Filter filter;
    bool upperCase = false;
    int maxLength = 32767;
    EditState state;

    void press(QChar key)
    {
        const KeyFilterResult r = filter(state, key);
        state = r.state;
        if (r.action == KeyAction::Discard)
            return;
        QString& text = state.text;
        if (r.key == kBackspace) {
            if (state.selection > 0) {
                text.remove(state.caret, state.selection);
            } else if (state.caret > 0) {
                text.remove(state.caret - 1, 1);
                --state.caret;
            }
            state.selection = 0;
            return;
        }
        if (r.key == kTab || r.key == kEnter)
            return;
        const QChar c = upperCase ? r.key.toUpper() : r.key;
        if (text.size() - state.selection >= maxLength)
            return;
        text.remove(state.caret, state.selection);
        text.insert(state.caret, c);
        ++state.caret;
        state.selection = 0;
    }

    void type(const QString& keys)
    {
        for (QChar k : keys)
            press(k);
    }
};

LineEdit snilsEdit(const QString& text, int caret)
{
    return LineEdit{SnilsKeyFilter, false, 32767, EditState{text, caret, 0}};
}

LineEdit diagnosisEdit(const QString& text, int caret, int selection = 0)
{
    return LineEdit{DiagnosisCodeKeyFilter, true, 5, EditState{text, caret, selection}};
}

TEST(SnilsKeyFilter, TypingShapesTheNumber)
{
    LineEdit edit = snilsEdit(QString(), 0);
    edit.type(QStringLiteral("12345678901"));
    EXPECT_EQ(edit.state.text, QStringLiteral("123-456-789 01"));
    EXPECT_EQ(edit.state.caret, 14);

    edit.type(QStringLiteral("2"));
    EXPECT_EQ(edit.state.text, QStringLiteral("123-456-789 01")) << "a fifteenth character";

    for (QChar key : {kTab, kEnter}) {
        const KeyFilterResult r = SnilsKeyFilter(edit.state, key);
        EXPECT_EQ(r.action, KeyAction::Pass);
        EXPECT_EQ(r.state, edit.state);
    }

    LineEdit letters = snilsEdit(QStringLiteral("123"), 3);
    letters.type(QStringLiteral("aЖ -."));
    EXPECT_EQ(letters.state.text, QStringLiteral("123"));
    letters.type(QString(QChar(0x0663))); // ARABIC-INDIC DIGIT THREE is no decimal digit here
    EXPECT_EQ(letters.state.text, QStringLiteral("123"));
}

TEST(SnilsKeyFilter, Backspace)
{
    struct Case {
        const char* text;
        int caret;
        const char* expected;
        int expectedCaret;
    };
    const Case cases[] = {
        {"123-4", 5, "123", 3},                   // digit and hyphen in one press
        {"123-456-789 0", 13, "123-456-789", 11}, // digit and blank
        {"123-456-7", 9, "123-456", 7},
        {"123-45", 6, "123-4", 5},  // an ordinary Backspace
        {"123", 3, "12", 2},
        {"1", 1, "", 0},
        {"", 0, "", 0},
        {"123-456", 5, "123", 3},   // caret inside: everything after it goes too
    };
    for (const Case& c : cases) {
        LineEdit edit = snilsEdit(QString::fromUtf8(c.text), c.caret);
        edit.press(kBackspace);
        EXPECT_EQ(edit.state.text, QString::fromUtf8(c.expected)) << c.text << " at " << c.caret;
        EXPECT_EQ(edit.state.caret, c.expectedCaret) << c.text << " at " << c.caret;
    }
    // After the double delete, typing continues the same shape.
    LineEdit edit = snilsEdit(QStringLiteral("123-4"), 5);
    edit.press(kBackspace);
    edit.type(QStringLiteral("9"));
    EXPECT_EQ(edit.state.text, QStringLiteral("123-9"));
}

TEST(DiagnosisCodeKeyFilter, TypingSequences)
{
    struct Case {
        const char* text;
        int caret;
        int selection;
        const char* keys;
        const char* expected;
    };
    const Case cases[] = {
        {"", 0, 0, "1.-c", "C"},              // only a letter starts a code
        {"", 0, 0, "c160", "C16."},           // the fourth character is the full stop
        {"", 0, 0, "c16-0", "C16.0"},
        {"", 0, 0, "c16.01", "C16.0"},        // five characters at most
        {"", 0, 0, "cd1x6", "C16"},           // a second letter is refused
        {"", 0, 0, "с16", "С16"},             // Cyrillic es is a letter too
        {"", 0, 0, "сж1", "С1"},
        {"C16", 0, 0, "1D.", "C16"},          // nothing in front of the letter
        {"C16", 3, 0, "a", "C16"},
        {"C1", 2, 0, ".-", "C1"},             // only at the fourth position
        {"C16", 1, 0, "-", "C16"},
        {"C16", 1, 0, "5", "C516"},
        {"C16.0", 0, 5, "1", "C16.0"},        // all selected: a letter is needed
        {"C16.0", 0, 5, "d", "D"},
        {"16.0", 0, 0, "1", "16.0"},          // lost its letter: no digit in front
        {"16.0", 0, 0, "c", "C16.0"},
        {"16.0", 2, 0, "a", "16A.0"},          // a letter anywhere until one leads
        {"C16.", 4, 0, "\b\b", "C1"},
    };
    for (const Case& c : cases) {
        LineEdit edit = diagnosisEdit(QString::fromUtf8(c.text), c.caret, c.selection);
        edit.type(QString::fromUtf8(c.keys));
        EXPECT_EQ(edit.state.text, QString::fromUtf8(c.expected))
            << c.text << " + " << c.keys;
    }
}

TEST(DiagnosisCodeKeyFilter, ReportsTheReplacement)
{
    const KeyFilterResult digit = DiagnosisCodeKeyFilter(EditState{QStringLiteral("C16"), 3, 0}, QLatin1Char('5'));
    EXPECT_EQ(digit.action, KeyAction::Replace);
    EXPECT_EQ(digit.key, QLatin1Char('.'));
    EXPECT_FALSE(digit.rewritten);
    for (QChar key : {kBackspace, kTab, kEnter})
        EXPECT_EQ(DiagnosisCodeKeyFilter(EditState{}, key).action, KeyAction::Pass);
}

} // namespace
} // namespace kantira::input
