// The list's type-to-search over the rows already loaded: the names and
// SNILS of every row, folded to capitals and sorted once, so that each key
// typed costs a binary search instead of a round trip to the server. The
// words of the text match as the search query's `like` conditions do.
#pragma once

#include "common/table_result.h"

#include <QString>

#include <vector>

namespace kantira::query {

class ListSearchIndex {
public:
    // Indexes the fields fam, im, ot and ss of `table` (found by name).
    explicit ListSearchIndex(const TableResult& table);

    // The first row (1-based, in the table's order) that SearchQuery's
    // condition for `text` would select; 0 when none does or `text` is
    // blank.
    int firstMatch(const QString& text) const;

private:
    struct Field {
        std::u16string folded;          // every row's text, capitals
        std::vector<std::uint32_t> at;  // row - 1 -> start in `folded`; one more at the end
        std::vector<bool> null;
        std::vector<int> sorted;        // rows - 1 by their text; only where a search begins
        std::u16string_view text(int index) const
        {
            return std::u16string_view(folded).substr(at[std::size_t(index)],
                                                      at[std::size_t(index) + 1] - at[std::size_t(index)]);
        }
    };
    static Field build(const TableResult& table, int column, bool sorted);

    int m_rows = 0;
    Field m_fields[4]; // fam, im, ot, ss
};

} // namespace kantira::query
