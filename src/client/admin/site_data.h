// The site data files the administrative actions read from the data folder:
// the doctors seeding list and the data correction statements. A site ships
// its own files; a missing or unreadable file ends the action before any
// request, with a message naming it.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kantira::admin {

// "MO;Fam;Im;Ot;Spec", UTF-8 (a BOM is allowed), a header line first.
inline const QString DoctorSeedFileName = QStringLiteral("vrach_seed.csv");
// One SQL statement per line; empty lines and lines starting with "--" are
// skipped.
inline const QString CorrectionsFileName = QStringLiteral("corrections.sql");

struct DoctorSeedEntry {
    qint64 mo = 0;
    QString fam, im, ot, speciality;
    bool operator==(const DoctorSeedEntry&) const = default;
};

// The entries in file order; nullopt and `error` set when the file is
// missing, unreadable, or a line is not five fields with an organisation
// number.
std::optional<std::vector<DoctorSeedEntry>> readDoctorSeedList(const QString& path, QString* error);
// The statements in file order; nullopt and `error` set when the file is
// missing or unreadable.
std::optional<QStringList> readCorrections(const QString& path, QString* error);

} // namespace kantira::admin
