// Reads a list answer piece by piece as it arrives, straight into the
// table's own storage: neither the whole answer nor a parsed document is
// ever held beside the table. Takes the texts TableResult::parse takes and
// gives the same table.
#pragma once

#include "table_result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kantira {

class TableStreamParser {
public:
    // Takes the next piece of the answer (pieces may split anything, even
    // a character). False once the text can no longer be a list answer;
    // later pieces are then ignored.
    bool feed(std::string_view piece);
    // After the last piece: the table, or nullopt when the text was not a
    // whole list answer.
    std::optional<TableResult> finish();
    // Rows read whole so far.
    int rowsRead() const;
    // The field names and the first `rows` rows once that many have been
    // read; nullopt before, and in the compact form, whose field count may
    // come last.
    std::optional<TableResult> firstRows(int rows) const;

private:
    enum class Token { None, BeginObject, EndObject, BeginArray, EndArray, Colon, Comma, String, Number, Literal };
    enum class Expect { ValueOrEnd, Value, KeyOrEnd, Key, Colon, CommaOrEnd };
    struct Frame {
        bool object = false;
        Expect expect = Expect::Value;
    };
    enum class Key { Other, FieldCount, Values, RowCount };

    // The tokens whole in the pending text, each handled in turn.
    void run(bool last);
    // The next token from m_pos; None when it is cut off (or on an error,
    // which sets m_failed).
    Token lex(bool last);
    bool lexString();
    bool lexNumber(bool last);
    void handle(Token token);
    void beginValue(Token token);
    void endValue(); // a container closed
    void scalar(Token token);
    void key();
    void cell(Token token);
    void fail() { m_failed = true; }
    // The cell text of a number token as the table keeps it; false when it
    // is no JSON number the table reads.
    bool numberText(std::string& out) const;

    TableResult m_table;
    // The text being read: the piece fed, or the pending text with it.
    std::string_view m_data;
    // A token cut off at the end of the last piece.
    std::string m_pending;
    std::size_t m_pos = 0;
    std::vector<Frame> m_stack;
    bool m_failed = false;
    bool m_rootDone = false;
    bool m_expanded = false;

    // The token last lexed: a string's value (in the text, or unescaped in
    // m_text), the raw text of any token.
    std::string_view m_string;
    std::string m_text;
    std::string_view m_raw;

    // Expanded form: the column of the current row, the first row's values
    // held until its field names are known.
    std::size_t m_column = 0;
    bool m_firstRow = true;
    std::vector<std::optional<std::string>> m_firstValues;
    std::vector<std::string> m_firstNames;

    // Compact form.
    Key m_key = Key::Other;
    bool m_seenFieldCount = false, m_seenValues = false, m_seenRowCount = false;
    bool m_inValues = false;
    std::int64_t m_fieldCount = 0;
    std::int64_t m_rowCount = -1;
    std::size_t m_valueCount = 0;

    // A cell holding an array or object keeps its JSON text.
    std::size_t m_captureDepth = 0; // 0: not capturing
    std::string m_capture;
};

} // namespace kantira
