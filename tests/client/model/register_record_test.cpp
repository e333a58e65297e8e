/*
 * Checks the record layer's JSON and text conversions. Recs writes a body equal, field for field
 * and in field order, to a recorded exchange, and reads it back value for value. Options accepts
 * the looser forms a server or client may send, User fills from a list row, and date text is read
 * only in ISO forms.
 */
#include "client/model/options.h"
#include "client/model/recs.h"
#include "client/model/user.h"
#include "common/date_value.h"
#include "common/table_result.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kantira {
namespace {

// Gives whole days from the civil date, with no time of day.
DateValue day(int y, int m, int d) { return DateValue(double(daysFromCivil(y, m, d))); }

// The case the reference client added in the recorded session (exchange 11).
Recs recordedCase()
{
    Recs r;
    r.setCreated(136010574684);
    r.setModified(136010574684);
    r.setSS(QStringLiteral("000-000-000 00"));
    r.setFam(QStringLiteral("Иванов"));
    r.setIm(QStringLiteral("Peer"));
    r.setOt(QStringLiteral("Test"));
    r.setSex(QStringLiteral("М"));
    r.setMO(1);
    r.setDateMO(day(2024, 3, 15));
    r.setDSPred(1);
    r.setObslRG(day(2024, 3, 20));
    // 10:30 is 630 minutes, or 630 / 1440 = 0.4375 of a day.
    r.setDateXEB(DateValue(day(2024, 4, 1).days() + (10 * 60 + 30) / 1440.0));
    r.setMOCreator(1);
    r.setLechHar(1);
    return r;
}

TEST(RegisterRecord, WritesTheRecordedBodyByteForByte)
{
    const std::string expected =
        R"({"Created":136010574684,"Modified":136010574684,"SS":"000-000-000 00","Polis":"","Fam":"Иванов","Im":"Peer","Ot":"Test","Sex":"М","Dr":"","Region":"","Locality":"","Street":"","House":"","Flat":"","MO":1,"DateMO":"2024-03-15","VrachMO":0,"DSPred":1,"Podtv":0,"ObslRG":"2024-03-20","ObslUzi":"","ObslFGDS":"","ObslKalon":"","ObslFLG":"","CommentMO":"","DateXEB":"2024-04-01T10:30:00","VrachXEB":0,"DSOkon":0,"Naprav":0,"Stad":"","CommentXEB":"","MOCreator":1,"DateXEBOkon":"","LechHar":1,"LechMesto":0,"LechMetod":0,"Rekomend":"","DateLSLastNazn":"","DateLSLastVipis":"","Status":0})";
    EXPECT_EQ(recordedCase().toJson().dump(), expected);
    // Field names are matched without regard to case, so "dateMO" selects DateMO.
    EXPECT_EQ(recordedCase().toJson({"Fam", "dateMO"}).dump(),
              R"({"Fam":"Иванов","DateMO":"2024-03-15"})");
}

TEST(RegisterRecord, ReadsWhatItWritesAndTheServersForms)
{
    Recs back;
    ASSERT_TRUE(back.fromJson(nlohmann::json::parse(recordedCase().toJson().dump())));
    const Recs original = recordedCase();
    // Every field is compared by index, and a mismatch reports the field's name.
    for (int i = 0; i < int(original.table().fields.size()); ++i)
        EXPECT_EQ(back.valueAt(i), original.valueAt(i)) << original.table().fields[i].name;

    // RowID as clients send it, 64-bit IDs, nulls, unknown members, names in any case.
    Options o;
    // RowID is read as the id, a null mo reads as 0, NAME matches in any case, and the unknown
    // Extra is ignored.
    ASSERT_TRUE(o.fromJson(nlohmann::json::parse(
        R"({"RowID":3000000000,"mo":null,"NAME":"version","Value":"2,4","Extra":1})")));
    EXPECT_EQ(o.id(), 3000000000);
    EXPECT_EQ(o.mo(), 0);
    EXPECT_EQ(o.name(), QStringLiteral("version"));
    EXPECT_EQ(o.value(), QStringLiteral("2,4"));
    // A JSON array is not a record, so fromJson refuses it.
    EXPECT_FALSE(o.fromJson(nlohmann::json::parse("[1,2]")));
}

TEST(RegisterRecord, FillsFromAListRow)
{
    // Hashes read as null for non-administrators; dates come as ISO text.
    const auto t = TableResult::parse(
        R"([{"ID":4,"LogonName":"PROV1","PasswordHashHexa":null,"Role":4,"DateB":"2014-01-01","DateE":""}])");
    ASSERT_TRUE(t);
    User u;
    // The stale hash must be replaced by the row's null, which reads as an empty string.
    u.setPasswordHashHexa(QStringLiteral("stale"));
    // Row 1 is the first data row.
    u.fromTableRow(*t, 1);
    EXPECT_EQ(u.id(), 4);
    EXPECT_EQ(u.logonName(), QStringLiteral("PROV1"));
    EXPECT_EQ(u.passwordHashHexa(), QString());
    EXPECT_EQ(u.accountRole(), UserRole::Provizor);
    EXPECT_EQ(u.dateB(), day(2014, 1, 1));
    EXPECT_TRUE(u.dateE().isNull());
}

TEST(RegisterRecord, ReadsDateTextAsTheRecordLayerDoes)
{
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        {"2015-03-01", day(2015, 3, 1).days()},
        {"20150301", day(2015, 3, 1).days()},
        {"2015-03-01T12:00:00", day(2015, 3, 1).days() + 0.5},
        {"", 0},
        {"01.03.2015", 0}, // only ISO text is a date here
        {"garbage", 0},
    };
    for (const Case& c : cases) {
        Recs r;
        // setFromText finds Dr by name. Text that is empty or not in an ISO form leaves the date
        // at 0.
        r.setFromText(r.table().fieldIndex("Dr"), QString::fromUtf8(c.text));
        EXPECT_DOUBLE_EQ(r.dr().days(), c.expected) << c.text;
    }
}

} // namespace
} // namespace kantira
