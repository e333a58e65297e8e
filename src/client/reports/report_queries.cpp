#include "client/reports/report_queries.h"

#include "client/query/case_filters.h"
#include "client/query/query_builder.h"
#include "client/query/value_formatting.h"

namespace kantira::reports {
namespace {

// A doctor's short name "Fam I.O., speciality"; null when any part is null.
QString doctorShortName(const QString& alias)
{
    return QStringLiteral("(%1.Fam || \" \" || substr(%1.Im, 1, 1) || \".\" || substr(%1.Ot, 1, 1) || \".\" || \", \" || %1.Spec)")
        .arg(alias);
}

// The earliest prescription date of each case (DateVkl), joined as v. A
// dispensing record keeps an empty DateNazn, which is the smallest text of
// all, so only real dates count. Grouped once rather than asked per drug
// record: the server then spends about a third less on a long list.
const QString kInclusionDates = QStringLiteral(
    "left join (SELECT Source, min(DateNazn) as DateVkl FROM RecsLS where Date(DateNazn) is not Null"
    " GROUP BY Source) v on v.Source = r.ID ");

// An empty prescription date is stored as "" and so is "not null": the test
// goes through Date() like the list's filters.
const QString kHasPrescription = QStringLiteral("Date(r.DateLSLastNazn) is not Null");

}  // namespace

QString RegisterExportQuery(int kind, DateValue dateFrom, DateValue dateTo, int mo, int currentMO,
                            const QTimeZone& zone)
{
    QString sql = QStringLiteral(
        "select r.Fam, r.Im, r.Ot, r.Dr, r.Sex, r.Region, Locality, Street, House, Flat, DateMO,  ");
    sql += doctorShortName(QStringLiteral("vm")) + QStringLiteral(" as VMO");
    sql += QStringLiteral(",  dp.Code as DSP, p.Name as PName, ObslRG, ObslUzi, ObslFGDS, ObslKalon, ObslFLG, CommentMO ");
    sql += QStringLiteral(", DateXEB, ");
    sql += doctorShortName(QStringLiteral("vk")) + QStringLiteral(" as VXEB") + QStringLiteral(", ");
    sql += QStringLiteral(" do.Code as DSO, n.Name as NName, Stad, CommentXEB ");
    sql += QStringLiteral(", DateXEBOkon, LechHar, LechMesto, LechMetod, Rekomend ");
    sql += QStringLiteral(" FROM Recs r ");
    sql += QStringLiteral("inner join Vrach vm on r.VrachMO  = vm.ID ");
    sql += QStringLiteral("inner join Diagnose dp on r.DSPred = dp.ID ");
    sql += QStringLiteral("inner join Podtv p  on r.Podtv  = p.ID ");
    sql += QStringLiteral("left join Vrach vk on r.VrachXEB = vk.ID ");
    sql += QStringLiteral("left join Diagnose do on r.DSOkon = do.ID ");
    sql += QStringLiteral("left join Naprav n on r.Naprav = n.ID ");
    sql += QStringLiteral(" WHERE ") + query::MOCondition(mo, currentMO) + QStringLiteral(" AND ") +
           query::CreatedBetween(dateFrom, dateTo, zone);
    return query::AddFilterCondition(sql, kind);
}

QString PrescriptionListQuery(DateValue dateFrom, DateValue dateTo, const QTimeZone& zone)
{
    return QStringLiteral("select Fam, Im, Ot, Dr, Sex, Region, Locality, Street, House, Flat, do.Code as DSO, "
                          "v.DateVkl, rl.DateNazn, rl.DateOkon, rl.Count, l.Name as LS, l.Form "
                          " FROM Recs r left join Diagnose do on r.DSOkon = do.ID"
                          " inner join RecsLS rl on r.ID = rl.Source inner join LS l on l.ID = rl.Dest ") +
           kInclusionDates + QStringLiteral(" WHERE  ") + kHasPrescription + QStringLiteral("  AND ") +
           query::CreatedBetween(dateFrom, dateTo, zone);
}

QString BeneficiaryListQuery(DateValue dateFrom, DateValue dateTo, const QTimeZone& zone)
{
    return QStringLiteral("select distinct SS, Fam, Im, Ot, Dr, v.DateVkl "
                          " FROM Recs r inner join RecsLS rl on r.ID = rl.Source ") +
           kInclusionDates + QStringLiteral(" WHERE  ") + kHasPrescription + QStringLiteral("  AND ") +
           query::CreatedBetween(dateFrom, dateTo, zone);
}

QString CountQuery(int kind, DateValue dateFrom, DateValue dateTo, const QTimeZone& zone)
{
    QString sql = QStringLiteral("select mo, Count(id) as cnt  FROM Recs r ");
    sql = query::AppendCondition(sql, query::CreatedBetween(dateFrom, dateTo, zone));
    sql = query::AddFilterCondition(sql, kind);
    return sql + QStringLiteral(" GROUP BY ") + QStringLiteral("mo");
}

QString StatisticsQuery(DateValue dateFrom, DateValue dateTo, const QTimeZone& zone)
{
    // Organisations that share a name make one row: their counts are added up.
    QString sql = QStringLiteral(
        "select MO.Name as MOName, Sum(r_all.cnt) as cnt_all, Sum(r_xeb.cnt) as cnt_xeb, "
        "Sum(r_not_xeb_do.cnt) as cnt_not_xeb_do, Sum(r_not_xeb_posle.cnt) as cnt_not_xeb_posle, "
        "Sum(r_otkaz.cnt) as cnt_otkaz, Sum(r_umer.cnt) as cnt_umer, Sum(r_other.cnt) as cnt_other FROM (");
    sql += CountQuery(0, dateFrom, dateTo, zone) + QStringLiteral(") r_all ") +
           QStringLiteral("INNER JOIN MO on r_all.MO = MO.ID ");
    const struct {
        int kind;
        const char* tail;
    } joins[] = {
        {1, ") r_xeb            on r_all.MO = r_xeb.MO "},
        {2, ") r_not_xeb_do     on r_all.MO = r_not_xeb_do.MO "},
        {3, ") r_not_xeb_posle  on r_all.MO = r_not_xeb_posle.MO "},
        {4, ") r_otkaz          on r_all.MO = r_otkaz.MO "},
        {5, ") r_umer           on r_all.MO = r_umer.MO "},
        {6, ") r_other          on r_all.MO = r_other.MO "},
    };
    for (const auto& j : joins)
        sql += QStringLiteral("LEFT JOIN (") + CountQuery(j.kind, dateFrom, dateTo, zone) + QLatin1String(j.tail);
    return sql + QStringLiteral(" GROUP BY ") + QStringLiteral("MOName");
}

}  // namespace kantira::reports
