/*
 * Tests TextFileReader: decoding, where a leading byte order mark selects UTF-8, UTF-16LE or
 * UTF-16BE and anything else is read as windows-1251, and splitting decoded text into lines at
 * every kind of line end.
 */
#include "client/core/text_file_reader.h"

#include <gtest/gtest.h>

namespace kantira {
namespace {

TEST(TextFileReader, ByteOrderMarkChoosesTheEncodingElseWindows1251)
{
    const QString expected = QStringLiteral("Код;Ёлка №5 «а»");
    const QByteArray utf8 = expected.toUtf8();
    QByteArray utf16le, utf16be;
    // Builds both UTF-16 byte orders by hand from each code unit: low byte first for LE, high byte
    // first for BE.
    for (const QChar c : expected) {
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    // "Код;Ёлка №5 «а»" in windows-1251
    const QByteArray cp1251("\xCA\xEE\xE4;\xA8\xEB\xEA\xE0 \xB9\x35 \xAB\xE0\xBB");
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"utf-8", "\xEF\xBB\xBF" + utf8},
        {"utf-16le", "\xFF\xFE" + utf16le},
        {"utf-16be", "\xFE\xFF" + utf16be},
        {"windows-1251", cp1251},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextFileReader::decode(c.bytes), expected) << c.name;
    // Without a mark even valid UTF-8 is read as the ANSI code page.
    EXPECT_NE(TextFileReader::decode(utf8), expected);
}

// CR LF is one line end, and a lone CR or LF is one each, so LF followed by CR leaves an empty
// line between. A final line end adds no empty line, and empty text gives no lines at all.
TEST(TextFileReader, SplitsAtEveryKindOfLineEnd)
{
    struct Case {
        const char* text;
        QStringList lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb\n", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"", {}},
        {"\n", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextFileReader::splitLines(QString::fromLatin1(c.text)), c.lines) << c.text;
}

} // namespace
} // namespace kantira
