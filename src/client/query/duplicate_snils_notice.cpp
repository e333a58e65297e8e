/*
 * Builds the warning shown when a SNILS already belongs to a case. One query finds the first case
 * holding it, a second reads the name of that case's organisation, and the text joins the name
 * with the entry date. Both queries run through the caller's ListQueryRunner in that order, and
 * the second is skipped when the first gives no usable organisation id. Values reach the SQL only
 * through the inline-parameter helpers.
 */
#include "client/query/duplicate_snils_notice.h"

#include "client/query/inline_parameter.h"
#include "client/query/value_formatting.h"

#include <charconv>
#include <string_view>

namespace kantira::query {
namespace {

// Accepts only text that is wholly a decimal integer: "42" gives 42, while "", " 42", "42x" or a
// value beyond the int64 range give nullopt.
std::optional<std::int64_t> readInteger(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

QString DuplicateSnilsCaseQuery(const QString& snils)
{
    return QStringLiteral("SELECT ID, MO, DateMO FROM Recs WHERE ss = ") + InlineText(snils) +
           QStringLiteral(" LIMIT 1");
}

QString DuplicateSnilsOrganisationQuery(std::int64_t moId)
{
    return QStringLiteral("SELECT ID, Name FROM MO WHERE ID = ") + InlineInteger(moId) +
           QStringLiteral(" LIMIT 1");
}

QString DuplicateSnilsNoticeText(const QString& organisationName, DateValue dateMO,
                                 const QLocale& locale)
{
    return QStringLiteral("Пациент с таким СНИЛС уже присутствует в ") + organisationName +
           QStringLiteral("\n\rДата ввода записи: ") + FormatDateValue(false, dateMO, locale);
}

QString DuplicateSnilsNotice(const QString& snils, const ListQueryRunner& runList,
                             const QLocale& locale)
{
    const std::optional<TableResult> found = runList(DuplicateSnilsCaseQuery(snils));
    // Rows are 1-based, so row 1 is the case found; LIMIT 1 keeps it the only one.
    if (!found || found->rowCount() < 1)
        return {};
    const int moColumn = found->fieldIndex("MO");
    const int dateColumn = found->fieldIndex("DateMO");

    // A date the server sent in a form we cannot read is shown as no date.
    DateValue dateMO;
    if (dateColumn >= 0)
        dateMO = DateValue::fromIso(found->text(1, dateColumn)).value_or(DateValue());

    QString name;
    const std::optional<std::int64_t> moId =
        moColumn >= 0 ? readInteger(found->text(1, moColumn)) : std::nullopt;
    // An id of 0 or an unreadable MO skips the second query and leaves the name empty.
    if (moId && *moId != 0) {
        const std::optional<TableResult> mo = runList(DuplicateSnilsOrganisationQuery(*moId));
        if (mo && mo->rowCount() >= 1) {
            const int nameColumn = mo->fieldIndex("Name");
            if (nameColumn >= 0) {
                const std::string_view utf8 = mo->text(1, nameColumn);
                name = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
            }
        }
    }
    return DuplicateSnilsNoticeText(name, dateMO, locale);
}

} // namespace kantira::query
