#include "client/query/list_search_index.h"

#include "client/query/list_query.h"
#include "client/query/query_builder.h"
#include "register_database.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kantira::query {
namespace {

// The index must pick the case the server's search query picks: the same
// rows run through SearchQuery on a register database and through the index.
TEST(ListSearchIndex, FindsWhatTheSearchQueryFinds)
{
    struct Row {
        const char* fam;
        const char* im;
        std::optional<std::string> ot;
        const char* ss;
    };
    const Row rows[] = {
        {"ПЕТРОВ", "ПЁТР", std::nullopt, "444-555-666 77"},
        {"ИВАНЦОВ", "ИВАН", "ПЕТРОВИЧ", "222-333-444 55"},
        {"ИВАНОВ", "ИВАН", "ИВАНОВИЧ", "123-456-789 01"},
        {"ИВАНОВА", "ИВАННА", "", "123-456-700 02"},
        {"Smith", "John", "", "999-000-111 22"},
        {"ИВ", "ИВ", "И", "333-444-555 66"},
    };
    test::RegisterDatabase db;
    db.exec("INSERT INTO MO (ID, Name) VALUES (1, 'ГБУЗ')");
    db.exec("INSERT INTO Diagnose (ID, Code) VALUES (1, 'C16.0')");
    TableResult table;
    table.setFieldNames({"id", "ss", "Fam", "Im", "Ot"});
    int id = 0;
    for (const Row& r : rows) {
        ++id;
        db.exec("INSERT INTO Recs (ID, MO, DSPred, Fam, Im, Ot, SS) VALUES (" + std::to_string(id) + ", 1, 1, '"
                + r.fam + "', '" + r.im + "', " + (r.ot ? "'" + *r.ot + "'" : std::string("NULL")) + ", '" + r.ss
                + "')");
        table.appendRow({std::to_string(id), r.ss, r.fam, r.im, r.ot});
    }
    const ListSearchIndex index(table);
    const QString all = QString::fromUtf16(kAllYears);
    const char16_t* texts[] = {
        u"ИВ", u"ИВ ИВ И", u"ИВАНО", u"ИВАН ИВАНН", u"ИВ ИВ ИВАНОВИЧ", u"ИВАНЦОВ ИВАН П",
        u"ИВ  ИВ",             // an empty word matches any name that is there (not NULL)
        u" ИВАН",              // an empty surname word, then the first name
        u"ПЕТРОВ ", u"ПЕТРОВ ПЁ", u"ПЕТРОВ ПЁТР ",  // a trailing blank adds no word
        u"ПЕТРОВ ПЁТР  ",      // ... but a second one adds an empty patronymic, and it is NULL
        u"SM", u"SMITH JO",    // Latin matches in either case
        u"123", u"123-456-7", u"123 ИВАНОВ", u"ИВ 4", u"9",  // a digit: SNILS by the first word
        u"_ВАН", u"%ОВ", u"%", // wildcards, which only the first character can bring
        u"Я", u"ИВАНОВЫ", u"ИВ ИВ Я", u"5",
    };
    for (const char16_t* t : texts) {
        const QString text = QString::fromUtf16(t);
        const std::vector<std::int64_t> ids = db.ids(SearchQuery(text, all));
        const int expected = ids.empty() ? 0 : int(ids.front());
        EXPECT_EQ(index.firstMatch(text), expected) << text.toStdString();
    }
    EXPECT_EQ(index.firstMatch(QStringLiteral("  ")), 0);
}

} // namespace
} // namespace kantira::query
