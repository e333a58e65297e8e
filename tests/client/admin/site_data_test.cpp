/*
 * Checks the shipped site data files and the two readers that load them. The doctor seed list is
 * read with readDoctorSeedList and tallied per organisation number, per speciality, per full entry
 * and per person, and each tally is compared with fixed counts. The corrections file is read with
 * readCorrections, and its statements are matched by their exact text or their shape, in order.
 * The last test works in a temporary folder to check that every failure message names the file and
 * which input the seed reader accepts or rejects.
 */
#include "client/admin/site_data.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <map>

namespace kantira::admin {
namespace {

// The path is joined from string literals at compile time; the trailing slash lets the file-name
// constants be appended directly.
const QString shippedData = QStringLiteral(KANTIRA_SOURCE_DIR "/data/");

TEST(ShippedSiteData, SeedingListHasTheRegistersStructureAndCounts)
{
    QString error;
    const auto entries = readDoctorSeedList(shippedData + DoctorSeedFileName, &error);
    ASSERT_TRUE(entries) << error.toStdString();
    // The assertion stops the test here, so the tallies below never run on a list of the wrong
    // length.
    ASSERT_EQ(entries->size(), 302u);

    std::map<qint64, int> perMO;
    std::map<QString, int> perSpeciality;
    // The entry key holds all five fields, the organisation number as text, so only exact repeats
    // share a key. The person key leaves out organisation and speciality, so one person listed
    // several times counts once: 292 persons among 302 entries.
    std::map<QStringList, int> perEntry;
    QSet<QStringList> persons;
    for (const DoctorSeedEntry& e : *entries) {
        ++perMO[e.mo];
        ++perSpeciality[e.speciality];
        ++perEntry[{QString::number(e.mo), e.fam, e.im, e.ot, e.speciality}];
        persons.insert({e.fam, e.im, e.ot});
        // Every name part and speciality must already be upper case.
        for (const QString& text : {e.fam, e.im, e.ot, e.speciality})
            EXPECT_EQ(text, text.toUpper());
    }
    const std::map<qint64, int> expectedPerMO{
        {1, 1},  {6, 1},  {7, 15}, {10, 31}, {11, 1}, {12, 15}, {14, 1}, {15, 46}, {16, 1},
        {17, 26}, {18, 55}, {19, 1}, {20, 1}, {22, 1}, {23, 1}, {25, 1}, {27, 2}, {28, 1},
        {29, 1}, {30, 1}, {31, 9}, {33, 1}, {38, 2}, {39, 1}, {40, 1}, {41, 2}, {42, 6},
        {43, 5}, {44, 1}, {45, 8}, {46, 1}, {51, 7}, {81, 5}, {82, 23}, {83, 12}, {84, 15}};
    // Map equality also fails on any organisation number that is missing from the list or not
    // expected.
    EXPECT_EQ(perMO, expectedPerMO);
    EXPECT_EQ(persons.size(), 292);

    // One entry twice, every other once.
    EXPECT_EQ(perEntry.size(), 301u);
    // With 302 entries spread over 301 keys, exactly one key seen twice means every other key was
    // seen once.
    int twice = 0;
    for (const auto& [entry, n] : perEntry)
        twice += n == 2 ? 1 : 0;
    EXPECT_EQ(twice, 1);

    EXPECT_EQ(perSpeciality.size(), 33u);
    // These lookups use std::map::operator[], which inserts an absent speciality with count 0.
    // They run after the size check, so an absent speciality fails only its own count.
    EXPECT_EQ(perSpeciality[QStringLiteral("ТЕРАПЕВТ")], 68);
    EXPECT_EQ(perSpeciality[QStringLiteral("ОНКОЛОГ")], 52);
    EXPECT_EQ(perSpeciality[QStringLiteral("ХИРУРГ")], 31);
    EXPECT_EQ(perSpeciality[QStringLiteral("ВРАЧ")], 21);
    // Those four are the most common.
    for (const auto& [speciality, n] : perSpeciality) {
        // Any speciality with at least 21 entries must have one of the four counts above; the
        // failure prints the speciality.
        if (n >= 21) {
            EXPECT_TRUE(n == 68 || n == 52 || n == 31 || n == 21) << speciality.toStdString();
        }
    }
}

TEST(ShippedSiteData, CorrectionsAreTheTwentyNineStatementsInOrder)
{
    QString error;
    const auto statements = readCorrections(shippedData + CorrectionsFileName, &error);
    ASSERT_TRUE(statements) << error.toStdString();
    // Stopping here keeps the fixed indices 0 to 28 below in range.
    ASSERT_EQ(statements->size(), 29);
    EXPECT_EQ(statements->at(0), QStringLiteral("update Recs set Created = 135270533869 WHERE ID = 419"));
    EXPECT_EQ(statements->at(1), QStringLiteral("update Recs set Created = 135270942840 WHERE ID = 449"));
    EXPECT_EQ(statements->at(2), QStringLiteral("update Recs set Created = 135318375042 WHERE ID = 1869"));

    // The backreference makes the WHERE value the new text with one leading space, so this
    // statement strips that space.
    const QRegularExpression locality(QStringLiteral("^update Recs set Locality = '([^']+)' WHERE Locality = ' \\1'$"));
    EXPECT_TRUE(locality.match(statements->at(3)).hasMatch()) << statements->at(3).toStdString();

    // Statements 4 to 28, 25 in all, must be Region renames; capture 1 is the new text and capture
    // 2 the old one.
    const QRegularExpression region(QStringLiteral("^update Recs set Region = '([^']+)' WHERE Region = '([^']+)'$"));
    QStringList targets, sources;
    for (int i = 4; i < 29; ++i) {
        const auto m = region.match(statements->at(i));
        ASSERT_TRUE(m.hasMatch()) << statements->at(i).toStdString();
        targets << m.captured(1);
        sources << m.captured(2);
    }
    // Eleven canonical texts and one intermediate misspelling: the target
    // that is also a source, corrected by the very next statement.
    QStringList distinct = targets;
    // Duplicates are removed from a copy, so targets keeps one item per statement for the indexed
    // loop below.
    distinct.removeDuplicates();
    EXPECT_EQ(distinct.size(), 12);
    int intermediates = 0;
    // A target that also appears as a source is an intermediate. The statement right after it must
    // rename that same text to something else.
    for (int i = 0; i < 25; ++i) {
        if (!sources.contains(targets[i]))
            continue;
        ++intermediates;
        // This keeps targets[i + 1] in range when the intermediate would be the last statement.
        ASSERT_LT(i + 1, 25);
        EXPECT_EQ(sources[i + 1], targets[i]);
        EXPECT_NE(targets[i + 1], targets[i]);
    }
    EXPECT_EQ(intermediates, 1);
}

TEST(SiteDataFiles, MissingOrMalformedFilesNameTheFile)
{
    QTemporaryDir dir;
    QString error;
    // The temporary folder is empty, so both reads meet a missing file.
    EXPECT_FALSE(readDoctorSeedList(dir.filePath(DoctorSeedFileName), &error));
    EXPECT_TRUE(error.contains(dir.filePath(DoctorSeedFileName)));
    error.clear();
    EXPECT_FALSE(readCorrections(dir.filePath(CorrectionsFileName), &error));
    EXPECT_TRUE(error.contains(dir.filePath(CorrectionsFileName)));

    // A BOM, CRLF and a blank line are fine; a line without an organisation
    // number is not.
    QFile f(dir.filePath(DoctorSeedFileName));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file has a BOM, a header line and a data line separated by semicolons in the order
    // organisation, family name, first name, patronymic, speciality, then a blank line. Only the
    // data line becomes an entry.
    f.write("\xEF\xBB\xBFMO;Fam;Im;Ot;Spec\r\n7;ИВАНОВ;ИВАН;ИВАНОВИЧ;ВРАЧ\r\n\r\n");
    f.close();
    const auto good = readDoctorSeedList(f.fileName(), &error);
    ASSERT_TRUE(good);
    ASSERT_EQ(good->size(), 1u);
    EXPECT_EQ(good->front(), (DoctorSeedEntry{7, QStringLiteral("ИВАНОВ"), QStringLiteral("ИВАН"),
                                              QStringLiteral("ИВАНОВИЧ"), QStringLiteral("ВРАЧ")}));
    // Append keeps the good line. The added line has a non-numeric first field, and the whole read
    // fails instead of skipping that line.
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("Х;ПЕТРОВ;ПЁТР;ПЕТРОВИЧ;ВРАЧ\r\n");
    f.close();
    error.clear();
    EXPECT_FALSE(readDoctorSeedList(f.fileName(), &error));
    EXPECT_TRUE(error.contains(f.fileName()));
}

} // namespace
} // namespace kantira::admin
