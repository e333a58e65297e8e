#include "client/admin/admin_actions.h"

#include "client/model/case_lookups.h"
#include "client/model/options.h"
#include "client/model/recs.h"
#include "client/model/vrach.h"

#include <map>

namespace kantira::admin {
namespace {

// The doctor IDs of an organisation in the order positions count in.
std::vector<qint64> doctorIdsByName(RegisterClient& client, qint64 mo)
{
    std::vector<qint64> ids;
    for (const Vrach& v :
         client.RetrieveList<Vrach>(QStringLiteral("MO = ? order by fam, substr(im, 1), substr(ot, 1)"), {mo}))
        ids.push_back(v.id());
    return ids;
}

// The ID at `position` (from 1); nullopt for 0 or past the list.
std::optional<qint64> idAtPosition(const std::vector<qint64>& ids, qint64 position)
{
    if (position < 1 || position > qint64(ids.size()))
        return std::nullopt;
    return ids[std::size_t(position - 1)];
}

} // namespace

void SeedDoctors(RegisterClient& client, const std::vector<DoctorSeedEntry>& entries)
{
    for (const DoctorSeedEntry& e : entries)
        AddDoctorIfMissing(client, e.mo, e.fam, e.im, e.ot, e.speciality);
}

ConversionResult ConvertDoctorReferences(RegisterClient& client)
{
    Options marker;
    if (client.Retrieve(QStringLiteral("MO = ? and Name = ?"), {0, DoctorRefsConvertedOption}, marker))
        return ConversionResult::AlreadyConverted;
    // Recorded before the walk: a run broken off half-way must not be
    // followed by one that reads the converted half as positions.
    marker.setMO(0);
    marker.setName(DoctorRefsConvertedOption);
    marker.setValue(QStringLiteral("True"));
    if (client.Add(marker) == 0)
        return ConversionResult::NotRecorded;

    // The directory does not change during the action: one list per
    // organisation.
    std::map<qint64, std::vector<qint64>> lists;
    auto doctorsOf = [&](qint64 mo) -> const std::vector<qint64>& {
        auto it = lists.find(mo);
        if (it == lists.end())
            it = lists.emplace(mo, doctorIdsByName(client, mo)).first;
        return it->second;
    };
    for (Recs& c : client.RetrieveList<Recs>(QString())) {
        if (const auto id = idAtPosition(doctorsOf(c.mo()), c.vrachMO())) {
            c.setVrachMO(*id);
            client.Update(c);
        }
        if (const auto id = idAtPosition(doctorsOf(kDispensaryMO), c.vrachXEB())) {
            c.setVrachXEB(*id);
            client.Update(c);
        }
    }
    return ConversionResult::Converted;
}

void ApplyCorrections(RegisterClient& client, const QStringList& statements)
{
    for (const QString& s : statements)
        client.Execute(s);
}

ActionOutcome AdminActions::seedDoctors()
{
    QString error;
    const auto entries = readDoctorSeedList(m_dataDir + DoctorSeedFileName, &error);
    if (!entries)
        return {false, error};
    if (auto client = m_app.OpenPrivilegedClient(ApplicationContext::PrivilegedAccount::Service))
        SeedDoctors(*client, *entries);
    return {true, {}};
}

ActionOutcome AdminActions::convertDoctorReferences()
{
    auto client = m_app.OpenPrivilegedClient(ApplicationContext::PrivilegedAccount::Administrator);
    if (!client)
        return {false, {}};
    return {ConvertDoctorReferences(*client) == ConversionResult::Converted, {}};
}

ActionOutcome AdminActions::applyCorrections()
{
    QString error;
    const auto statements = readCorrections(m_dataDir + CorrectionsFileName, &error);
    if (!statements)
        return {false, error};
    if (auto client = m_app.OpenPrivilegedClient(ApplicationContext::PrivilegedAccount::Service))
        ApplyCorrections(*client, *statements);
    return {true, {}};
}

} // namespace kantira::admin
