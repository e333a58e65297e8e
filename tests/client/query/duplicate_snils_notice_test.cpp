#include "client/query/duplicate_snils_notice.h"

#include "common/date_value.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace kantira::query {
namespace {

const QLocale kRussian(QLocale::Russian, QLocale::Russia);

TableResult table(const std::vector<std::string>& names,
                  const std::vector<std::vector<std::optional<std::string>>>& rows)
{
    TableResult t;
    t.setFieldNames(names);
    for (const auto& row : rows)
        t.appendRow(row);
    return t;
}

// Answers the two queries from fixed tables and records what was asked.
struct FakeServer {
    std::optional<TableResult> cases;
    std::optional<TableResult> organisations;
    QStringList asked;

    ListQueryRunner runner()
    {
        return [this](const QString& sql) -> std::optional<TableResult> {
            asked << sql;
            return sql.contains(QLatin1String("FROM Recs")) ? cases : organisations;
        };
    }
};

TEST(DuplicateSnilsNotice, QueriesAndNotice)
{
    FakeServer server;
    server.cases = table({"ID", "MO", "DateMO"}, {{"12", "3", "2018-03-05"}});
    server.organisations = table({"ID", "Name"}, {{"3", "ГБУЗ \"Городская больница\""}});

    EXPECT_EQ(DuplicateSnilsNotice(QStringLiteral("112-233-445 95"), server.runner(), kRussian),
              QStringLiteral("Пациент с таким СНИЛС уже присутствует в ГБУЗ \"Городская больница\"\n\r"
                             "Дата ввода записи: 05.03.2018"));
    EXPECT_EQ(server.asked,
              (QStringList{QStringLiteral("SELECT ID, MO, DateMO FROM Recs WHERE ss = :('112-233-445 95'): LIMIT 1"),
                           QStringLiteral("SELECT ID, Name FROM MO WHERE ID = :(3): LIMIT 1")}));
    // The typed text is a bound text parameter, its quotes doubled.
    EXPECT_EQ(DuplicateSnilsCaseQuery(QStringLiteral("1' OR '1'='1")),
              QStringLiteral("SELECT ID, MO, DateMO FROM Recs WHERE ss = :('1'' OR ''1''=''1'): LIMIT 1"));
}

TEST(DuplicateSnilsNotice, MissingPieces)
{
    const QString prefix = QStringLiteral("Пациент с таким СНИЛС уже присутствует в ");
    FakeServer server;

    // No table at all, or no row: no notice, and no second query.
    EXPECT_EQ(DuplicateSnilsNotice(QStringLiteral("1"), server.runner(), kRussian), QString());
    server.cases = table({"ID", "MO", "DateMO"}, {});
    EXPECT_EQ(DuplicateSnilsNotice(QStringLiteral("1"), server.runner(), kRussian), QString());
    EXPECT_EQ(server.asked.size(), 2);

    // A case without a date and with an organisation that is gone.
    server.cases = table({"ID", "MO", "DateMO"}, {{"12", "3", ""}});
    server.organisations = table({"ID", "Name"}, {});
    EXPECT_EQ(DuplicateSnilsNotice(QStringLiteral("1"), server.runner(), kRussian),
              prefix + QStringLiteral("\n\rДата ввода записи: отсутствует"));
}

} // namespace
} // namespace kantira::query
