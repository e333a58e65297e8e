/*
 * Answers the list's type-to-search from rows in memory, matching as SearchQuery's condition does.
 * The constructor folds fam, im, ot and ss to capitals, packing each field into one string with
 * row offsets and null flags. It also sorts row indices for fam and ss, the fields a search begins
 * with. firstMatch splits the text into words. It then either scans every row, when the first word
 * holds a wildcard, or walks the sorted run starting with the first word, keeping the lowest
 * matching row.
 */
#include "client/query/list_search_index.h"

#include "client/input/text_trim.h"

#include <QStringList>

#include <algorithm>
#include <numeric>

namespace kantira::query {
namespace {

enum FieldSlot { Fam, Im, Ot, SS };

std::u16string folded(QStringView text)
{
    const QString upper = text.toString().toUpper();
    return std::u16string(reinterpret_cast<const char16_t*>(upper.utf16()), std::size_t(upper.size()));
}

// `like` of `pattern` followed by "%": '%' any run, '_' any one character.
bool likePrefix(std::u16string_view pattern, std::u16string_view text)
{
    if (pattern.empty())
        return true;
    if (pattern.front() == u'%')
        return true; // the trailing "%" takes whatever is left
    if (text.empty())
        return false;
    if (pattern.front() != u'_' && pattern.front() != text.front())
        return false;
    return likePrefix(pattern.substr(1), text.substr(1));
}

bool hasWildcard(std::u16string_view word)
{
    return word.find_first_of(u"%_") != std::u16string_view::npos;
}

bool containsAsciiDigit(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

ListSearchIndex::Field ListSearchIndex::build(const TableResult& table, int column, bool sorted)
{
    Field f;
    const int rows = table.rowCount();
    // One offset per row plus a closing one, so row i's text is folded[at[i], at[i+1]); a null row
    // gets an empty slice.
    f.at.reserve(std::size_t(rows) + 1);
    f.null.assign(std::size_t(rows), true);
    for (int row = 1; row <= rows; ++row) {
        f.at.push_back(std::uint32_t(f.folded.size()));
        // A missing column (index -1) leaves every row null, so no search through that field
        // matches.
        if (column < 0 || table.isNull(row, column))
            continue;
        f.null[std::size_t(row - 1)] = false;
        const std::string_view s = table.text(row, column);
        f.folded += folded(QString::fromUtf8(s.data(), qsizetype(s.size())));
    }
    f.at.push_back(std::uint32_t(f.folded.size()));
    if (!sorted)
        return f;
    f.sorted.resize(std::size_t(rows));
    std::iota(f.sorted.begin(), f.sorted.end(), 0);
    std::stable_sort(f.sorted.begin(), f.sorted.end(), [&f](int a, int b) { return f.text(a) < f.text(b); });
    return f;
}

ListSearchIndex::ListSearchIndex(const TableResult& table)
    : m_rows(table.rowCount())
{
    const char* names[] = {"fam", "im", "ot", "ss"};
    for (int slot = Fam; slot <= SS; ++slot)
        m_fields[slot] = build(table, table.fieldIndex(names[slot]), slot == Fam || slot == SS);
}

int ListSearchIndex::firstMatch(const QString& text) const
{
    if (input::TrimLowCodes(text).isEmpty())
        return 0;
    // Split as the search condition is: at every blank, a trailing blank
    // adding no word; words beyond the fields are ignored.
    QStringList words = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    // Text "IVAN " splits into IVAN and an empty word; dropping the last keeps IVAN alone, as
    // WordsCondition does.
    if (!words.isEmpty() && words.last().isEmpty())
        words.removeLast();
    std::vector<const Field*> fields;
    if (containsAsciiDigit(text))
        fields = {&m_fields[SS]};
    else
        fields = {&m_fields[Fam], &m_fields[Im], &m_fields[Ot]};
    std::vector<std::u16string> patterns;
    for (qsizetype i = 0; i < std::min(words.size(), qsizetype(fields.size())); ++i)
        patterns.push_back(folded(words.at(i)));
    if (patterns.empty())
        return 0;

    const auto matches = [&](int index) {
        for (std::size_t k = 0; k < patterns.size(); ++k) {
            if (fields[k]->null[std::size_t(index)] || !likePrefix(patterns[k], fields[k]->text(index)))
                return false;
        }
        return true;
    };
    int best = -1;
    const Field& first = *fields.front();
    const std::u16string& prefix = patterns.front();
    if (hasWildcard(prefix)) {
        // A wildcard in the first word defeats the sorted-prefix test, so rows are tried in table
        // order and the first hit is the answer.
        for (int index = 0; index < m_rows && best < 0; ++index) {
            if (matches(index))
                best = index;
        }
        return best + 1;
    }
    // The rows whose first field begins with the first word lie together.
    auto from = std::lower_bound(first.sorted.begin(), first.sorted.end(), prefix,
                                 [&first](int index, const std::u16string& p) { return first.text(index) < p; });
    for (auto it = from; it != first.sorted.end() && first.text(*it).starts_with(prefix); ++it) {
        // The run is in text order, not table order, so the smallest matching index is kept to
        // return the earliest row of the table.
        if ((best < 0 || *it < best) && matches(*it))
            best = *it;
    }
    // Converting back to 1-based rows turns the -1 of no match into 0.
    return best + 1;
}

} // namespace kantira::query
