/*
 * Carries out the settings page's administrative actions over a RegisterClient. AdminActions reads
 * the site data from its folder, opens a privileged client through ApplicationContext and hands it
 * to the free functions. Seeding builds a set of five-value doctor keys from the Vrach table
 * before and after its adds, so the result counts only what the server really took. The conversion
 * first reads every case and one name-ordered doctor ID list per organisation, then records its
 * marker option, and only then rewrites positions into IDs. Corrections send each statement once,
 * in file order.
 */
#include "client/admin/admin_actions.h"

#include "client/model/case_lookups.h"
#include "client/model/options.h"
#include "client/model/recs.h"
#include "client/model/vrach.h"

#include <map>
#include <optional>
#include <set>
#include <tuple>

namespace kantira::admin {
namespace {

// The doctor IDs of an organisation in the order positions count in.
RegisterResult<std::vector<qint64>> doctorIdsByName(RegisterClient& client, qint64 mo)
{
    // The ordering by fam, then im, then ot is what gives a position its meaning; a different
    // order makes every stored position resolve to a different doctor.
    const RegisterResult<std::vector<Vrach>> doctors =
        client.RetrieveList<Vrach>(QStringLiteral("MO = ? order by fam, substr(im, 1), substr(ot, 1)"), {mo});
    if (!doctors)
        return Unexpected{doctors.error()};
    std::vector<qint64> ids;
    for (const Vrach& v : *doctors)
        ids.push_back(v.id());
    return ids;
}

// The ID at `position` (from 1); nullopt for 0 or past the list.
std::optional<qint64> idAtPosition(const std::vector<qint64>& ids, qint64 position)
{
    // Example: with IDs {11, 22, 33}, position 2 gives 22, while 0, a negative value or 4 give
    // nullopt, so such a reference is left as it is.
    if (position < 1 || position > qint64(ids.size()))
        return std::nullopt;
    return ids[std::size_t(position - 1)];
}

using DoctorKey = std::tuple<qint64, QString, QString, QString, QString>;

// The tuple order matches the select in directoryOf, so a seed entry and a directory row are equal
// only when all five values match exactly, with no trimming or case folding.
DoctorKey keyOf(const DoctorSeedEntry& e)
{
    return {e.mo, e.fam, e.im, e.ot, e.speciality};
}

// The five values of every doctor of the directory, or why it cannot be read.
Result<std::set<DoctorKey>, QString> directoryOf(RegisterClient& client)
{
    // The column order here must stay the order of DoctorKey, since the loop below fills the tuple
    // by column index.
    const RegisterResult<TableResult> t = client.ExecuteList(QStringLiteral("select MO, Fam, Im, Ot, Spec from Vrach"));
    if (!t)
        return Unexpected{t.error().cause()};
    auto text = [&t](int row, int column) {
        const std::string_view v = t->text(row, column);
        return QString::fromUtf8(v.data(), qsizetype(v.size()));
    };
    std::set<DoctorKey> keys;
    // MO arrives as text and goes through toLongLong, so a value that is not a number becomes 0 in
    // the key.
    for (int row = 1; row <= t->rowCount(); ++row)
        keys.insert({text(row, 0).toLongLong(), text(row, 1), text(row, 2), text(row, 3), text(row, 4)});
    return keys;
}

} // namespace

SeedingResult addMissingDoctors(RegisterClient& client, const std::vector<DoctorSeedEntry>& entries)
{
    SeedingResult result;
    const Result<std::set<DoctorKey>, QString> before = directoryOf(client);
    if (!before) {
        result.cause = before.error();
        return result;
    }
    result.directoryRead = true;
    std::set<DoctorKey> missing;
    for (const DoctorSeedEntry& e : entries) {
        // An entry is skipped when the directory already has it or an earlier entry of this run
        // queued the same key, so duplicate lines cause one add request; `missing` therefore
        // counts distinct keys.
        if (before->count(keyOf(e)) || !missing.insert(keyOf(e)).second)
            continue;
        // The add's own outcome is not examined; the second directory read decides what counts as
        // added.
        AddDoctorIfMissing(client, e.mo, e.fam, e.im, e.ot, e.speciality);
    }
    result.missing = int(missing.size());
    // With nothing missing, the second read is skipped and added stays 0, equal to missing.
    if (missing.empty())
        return result;
    // When the second read fails, added stays 0 and the message reports that the server took none
    // of them.
    if (const Result<std::set<DoctorKey>, QString> after = directoryOf(client)) {
        for (const DoctorKey& k : missing)
            result.added += int(after->count(k));
    }
    return result;
}

QString seedingMessage(const SeedingResult& result)
{
    if (!result.directoryRead) {
        const QString message = QStringLiteral("Справочник врачей не удалось прочитать: врачи не добавлены.");
        return result.cause.isEmpty() ? message : message + QLatin1Char('\n') + result.cause;
    }
    if (result.missing == 0)
        return QStringLiteral("Все врачи списка уже есть в справочнике: добавлять некого.");
    // Example: missing 3 and added 3 gives the plain count; added 2 gives "2 из 3" with the remark
    // about refused doctors.
    if (result.added == result.missing)
        return QStringLiteral("Добавлено врачей в справочник: %1.").arg(result.added);
    return QStringLiteral("Добавлено врачей в справочник: %1 из %2; остальных сервер не принял.")
        .arg(result.added)
        .arg(result.missing);
}

ConversionResult convertDoctorPositionsToIds(RegisterClient& client)
{
    Options marker;
    // Any row found for MO 0 under this option name counts as a finished run, whatever its value.
    if (client.Retrieve(QStringLiteral("MO = ? and Name = ?"), {0, DoctorRefsConvertedOption}, marker))
        return ConversionResult::AlreadyConverted;
    // All it reads is read before the run is recorded: a lost reply must not
    // leave the run recorded and the cases holding positions.
    RegisterResult<std::vector<Recs>> cases = client.RetrieveList<Recs>(QString());
    if (!cases)
        return ConversionResult::NotRead;
    // The directory does not change during the action: one list per
    // organisation.
    std::map<qint64, std::vector<qint64>> lists;
    // The dispensary's list is always fetched, because each case's VrachXEB is resolved against it
    // even when no case belongs to that organisation.
    std::set<qint64> organisations{kDispensaryMO};
    for (const Recs& c : *cases)
        organisations.insert(c.mo());
    for (qint64 mo : organisations) {
        RegisterResult<std::vector<qint64>> ids = doctorIdsByName(client, mo);
        if (!ids)
            return ConversionResult::NotRead;
        lists.emplace(mo, std::move(*ids));
    }
    // Recorded before the walk: a run broken off half-way must not be
    // followed by one that reads the converted half as positions.
    marker.setMO(0);
    marker.setName(DoctorRefsConvertedOption);
    marker.setValue(QStringLiteral("True"));
    if (!client.Add(marker))
        return ConversionResult::NotRecorded;

    for (Recs& c : *cases) {
        // lists[c.mo()] always finds an entry, since every case's organisation was put in the set
        // above. Example: a case of MO 5 with VrachMO 2 takes the second ID of MO 5's name-ordered
        // list.
        if (const auto id = idAtPosition(lists[c.mo()], c.vrachMO())) {
            c.setVrachMO(*id);
            static_cast<void>(client.Update(c)); // a refused case keeps its position, as before
        }
        if (const auto id = idAtPosition(lists[kDispensaryMO], c.vrachXEB())) {
            c.setVrachXEB(*id);
            // A case with both references converted is sent twice; the second update carries both
            // new values.
            static_cast<void>(client.Update(c));
        }
    }
    // Converted is returned whatever the individual updates answered.
    return ConversionResult::Converted;
}

void executeCorrections(RegisterClient& client, const QStringList& statements)
{
    for (const QString& s : statements)
        static_cast<void>(client.Execute(s)); // each statement stands alone
}

ActionOutcome AdminActions::seedDoctors()
{
    QString error;
    // m_dataDir ends with a separator, so plain concatenation gives the file's path.
    const auto entries = readDoctorSeedList(m_dataDir + DoctorSeedFileName, &error);
    if (!entries)
        return {false, error};
    auto client = m_app.OpenPrivilegedClient(ApplicationContext::PrivilegedAccount::Service);
    if (!client)
        return {false, QStringLiteral("Нет связи с сервером: врачи не добавлены.")};
    const SeedingResult result = addMissingDoctors(*client, *entries);
    // Zero missing doctors counts as a successful run, since added and missing are then both 0.
    return {result.directoryRead && result.added == result.missing, seedingMessage(result)};
}

ActionOutcome AdminActions::convertDoctorReferences()
{
    auto client = m_app.OpenPrivilegedClient(ApplicationContext::PrivilegedAccount::Administrator);
    // The message stays empty on every path of this action.
    if (!client)
        return {false, {}};
    // AlreadyConverted, NotRecorded and NotRead all report the action as not run.
    return {convertDoctorPositionsToIds(*client) == ConversionResult::Converted, {}};
}

ActionOutcome AdminActions::applyCorrections()
{
    QString error;
    const auto statements = readCorrections(m_dataDir + CorrectionsFileName, &error);
    // An unreadable or missing file is the only case that reports the action as not run.
    if (!statements)
        return {false, error};
    if (auto client = m_app.OpenPrivilegedClient(ApplicationContext::PrivilegedAccount::Service))
        executeCorrections(*client, *statements);
    return {true, {}};
}

} // namespace kantira::admin
