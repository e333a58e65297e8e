// The case editor in the main window against a real register server holding
// a small register, used as this client's only user is: a pharmacist, whose
// account has no organisation (0). A new case typed and saved, its checks,
// an opened case, deleting, leaving, and the diagnosis lookup as keys are
// typed. Each check reads the register afterwards.
#include "client/core/option_store.h"
#include "client/model/auth_group.h"
#include "client/model/case_store.h"
#include "client/model/diagnose.h"
#include "client/model/mo.h"
#include "client/model/podtv.h"
#include "client/model/naprav.h"
#include "client/model/recs.h"
#include "client/model/recs_ls.h"
#include "client/model/register_client.h"
#include "client/model/vrach.h"
#include "client/ui/common/colour_contrast.h"
#include "client/ui/common/combo_box.h"
#include "client/ui/common/date_edit.h"
#include "client/ui/common/frame_colours.h"
#include "client/ui/common/grouped_button.h"
#include "client/ui/common/line_edit.h"
#include "client/ui/common/memo.h"
#include "client/input/date_value.h"
#include "client/ui/case/case_editor.h"
#include "client/ui/shell_contract/editor_controls.h"
#include "client/ui/list/list_item_delegate.h"
#include "client/ui/list/list_page.h"
#include "client/ui/list/list_table_model.h"
#include "client/ui/tools/report_page_runner.h"
#include "client/ui/shell/main_window.h"
#include "client/ui/shell_contract/page_widgets.h"
#include "client/ui/shell/register_services.h"
#include "support/test_server.h"
#include "window_fixture.h"
#include "text_legibility.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace kantira::ui {
namespace {

// The pharmacist's own organisation: none. Doctors belong to real ones.
constexpr qint64 kPharmacistMO = 0;
// The organisation IDs follow the order the three organisations are added in SetUpTestSuite, from
// 1 upward.
constexpr qint64 kHospitalMO = 1; // "ГБ №1": one doctor
constexpr qint64 kDistrictMO = 2; // "ЦРБ": two doctors, one of them a namesake of ГБ №1's
constexpr qint64 kClinicMO = 3;   // "Поликлиника №3": none
// Doctor IDs in the order added.
constexpr qint64 kHospitalPetrov = 1;
// Doctor 2 is the second one added, the dispensary's doctor, so ЦРБ's two doctors are 3 and 4.
constexpr qint64 kDistrictPetrov = 3;
constexpr qint64 kDistrictSidorov = 4;
// The one warning shown for any failed field check; the tests compare the dialog text with it.
const QString kAllFields = QStringLiteral("Все поля должны быть верно заполнены");

DateValue day(int y, int m, int d)
{
    // A date at the start of its day, with no time part, as the editors store dates.
    return DateValue::fromDate(QDate(y, m, d));
}

// The message dialog: answers in order (then "closed"), what was shown.
// Like the real modal dialog it takes the focus from the window while it is
// up; the focus comes back with the window's next activation.
struct ScriptedMessages : ModalMessages {
    // Queued answers, consumed first to last by successive dialogs.
    QList<ModalAnswer> answers;
    QStringList shown;
    ModalAnswer ShowModalForm(MessageKind, const QString& title, const QString& text) override
    {
        // Each dialog is recorded as "title | text", which the tests compare with whole strings.
        shown << title + QStringLiteral(" | ") + text;
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
        // Once the queue is empty every further dialog is answered as closed.
        return answers.isEmpty() ? ModalAnswer::Closed : answers.takeFirst();
    }
};

// The register's store, refusing additions, or the deletion of a case's own
// row, while told to.
struct RefusingStore : CaseStore {
    using CaseStore::CaseStore;
    bool refuse = false;
    bool refuseCaseRow = false;
    // While refuse is set, additions fail with a Refused error and code 403 before anything
    // reaches the server.
    RegisterResult<qint64> insertCase(Recs& r) override
    {
        if (refuse)
            return failureOf(RegisterError::Reason::Refused, 403);
        return CaseStore::insertCase(r);
    }

protected:
    // Only the deletion of the case's own row is refused here; the delete test then expects the
    // case's drug records to be back under their former IDs.
    RegisterResult<void> deleteCaseRow(RegisterClient& c, qint64 id) override
    {
        if (refuseCaseRow)
            return failureOf(RegisterError::Reason::Refused, 403);
        return CaseStore::deleteCaseRow(c, id);
    }
};

// The register's list queries, each one noted.
struct CountingListSource : query::ListQuerySource {
    RegisterListSource inner;
    QStringList queries;
    explicit CountingListSource(std::function<RegisterClient*()> client) : inner(std::move(client)) {}
    // Each SQL string is noted before it is passed on, so a test can count the queries one step
    // caused after clearing the list.
    query::ListAnswer ExecuteList(const QString& sql) override
    {
        queries << sql;
        return inner.ExecuteList(sql);
    }
};

// The whole suite shares one server and register, so each test deletes the cases it adds, or
// restores those it changes, for the tests after it.
class CaseEditorAgainstServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Created once for the suite and kept in statics, since the fixture's members and lambdas
        // reach the client through them.
        server = new test::TestServer();
        model = new RegisterModel();
        client = new RegisterClient(QStringLiteral("127.0.0.1"), QString::number(server->port()), *model);
        // The client's clock is synchronised with the server before any user logs in.
        ASSERT_TRUE(client->ServerTimestampSynchronize());
        ASSERT_TRUE(client->SetUser(QStringLiteral("Admin"), QString::fromStdString(server->adminPassword())));
        // Add returns the new record's ID, or 0 when it fails.
        const auto add = [](RegisterRecord& r) { return client->Add(r).valueOr(0); };
        // The organisations get IDs 1, 2 and 3 in this order.
        for (const char16_t* name : {u"ГБ №1", u"ЦРБ", u"Поликлиника №3"}) {
            MO mo;
            mo.setName(QString::fromUtf16(name));
            add(mo);
        }
        // C50.9 becomes diagnosis 1 and D05 diagnosis 2; the cases below refer to them by these
        // IDs.
        const std::pair<const char16_t*, const char16_t*> diagnoses[] = {
            {u"C50.9", u"Молочной железы неуточненной части"}, {u"D05", u"Карцинома in situ молочной железы"}};
        for (const auto& [code, desc] : diagnoses) {
            Diagnose d;
            d.setCode(QString::fromUtf16(code));
            d.setDesc(QString::fromUtf16(desc));
            add(d);
        }
        // ГИСТОЛОГИЧЕСКИ is 1 and ЦИТОЛОГИЧЕСКИ is 2, the one the cases below store.
        for (const char16_t* name : {u"ГИСТОЛОГИЧЕСКИ", u"ЦИТОЛОГИЧЕСКИ"}) {
            Podtv p;
            p.setName(QString::fromUtf16(name));
            add(p);
        }
        Naprav n;
        n.setName(QStringLiteral("ХИРУРГИЧЕСКОЕ ЛЕЧЕНИЕ"));
        add(n);
        // Every doctor belongs to a real organisation; none to 0.
        const std::tuple<qint64, const char16_t*, const char16_t*> doctors[] = {
            {kHospitalMO, u"ПЕТРОВ", u"ТЕРАПЕВТ"},
            {kDispensaryMoId, u"ЯКОВЛЕВ", u"ОНКОЛОГ"},
            {kDistrictMO, u"ПЕТРОВ", u"ТЕРАПЕВТ"},
            {kDistrictMO, u"СИДОРОВ", u"ХИРУРГ"},
        };
        // Doctors get IDs 1 to 4 in the order of this table.
        for (const auto& [mo, fam, speciality] : doctors) {
            Vrach v;
            v.setMO(int(mo));
            v.setFam(QString::fromUtf16(fam));
            v.setIm(QStringLiteral("ИВАН"));
            v.setOt(QStringLiteral("СЕРГЕЕВИЧ"));
            v.setSpec(QString::fromUtf16(speciality));
            add(v);
        }
        // Cases 1..3: attended and ended, refused; not attended, died;
        // attended and ended with a D code, status 5.
        const struct {
            const char16_t* fam;
            const char16_t* ss;
            bool attended;
            qint64 dsOkon;
            int status;
        } cases[] = {
            {u"ОРЛОВА", u"112-233-445 95", true, 1, 1},
            {u"БЕЛОВ", u"222-333-444 55", false, 0, 2},
            {u"ГРОМОВ", u"333-444-555 66", true, 2, 5},
        };
        for (const auto& c : cases) {
            Recs r;
            r.setFam(QString::fromUtf16(c.fam));
            r.setIm(QStringLiteral("ОЛЬГА"));
            r.setOt(QStringLiteral("ОЛЕГОВНА"));
            r.setSS(QString::fromUtf16(c.ss));
            r.setSex(QStringLiteral("Ж"));
            r.setPolis(QStringLiteral("6700112233"));
            r.setDr(day(1960, 5, 4));
            r.setRegion(QStringLiteral("ЯРЦЕВСКИЙ"));
            r.setLocality(QStringLiteral("ЯРЦЕВО"));
            r.setStreet(QStringLiteral("ЛЕНИНА"));
            r.setHouse(QStringLiteral("1"));
            r.setFlat(QStringLiteral("2"));
            r.setMO(kHospitalMO);
            r.setMOCreator(kHospitalMO);
            r.setDateMO(day(2018, 3, 1));
            // Every case was referred by doctor 1 with diagnosis 1 (C50.9) and confirmation 2.
            r.setVrachMO(1);
            r.setDSPred(1);
            r.setPodtv(2);
            for (const char* f : {"ObslRG", "ObslUzi", "ObslFGDS", "ObslKalon", "ObslFLG"})
                r.setDate(f, day(2018, 2, 1));
            r.setCommentMO(QStringLiteral("БЕЗ ОСОБЕННОСТЕЙ"));
            r.setStatus(c.status);
            if (c.attended) {
                // Only attended cases get dispensary data: doctor 2 and the final diagnosis from
                // the table, 1 (C50.9) or 2 (D05).
                r.setDateXEB(day(2018, 3, 10));
                r.setVrachXEB(2);
                r.setDSOkon(c.dsOkon);
                r.setNaprav(1);
                r.setStad(QStringLiteral("T2N1M0"));
                r.setDateXEBOkon(day(2018, 6, 1));
                r.setLechHar(2);
                r.setLechMesto(1);
                r.setLechMetod(3);
            }
            // The three cases get IDs 1, 2 and 3, which the tests open by ID.
            ASSERT_GT(add(r), 0);
        }
        // From here on the tests work as the pharmacist.
        server->addUser("PROVIZOR", "PROVPW1", "User", 4, kPharmacistMO);
        ASSERT_TRUE(client->SetUser(QStringLiteral("PROVIZOR"), QStringLiteral("PROVPW1")));
    }
    static void TearDownTestSuite()
    {
        // The client was built over the model and the server's port, so it goes first and the
        // server last.
        delete client;
        delete model;
        delete server;
    }

    void SetUp() override
    {
        // The window's services are built over the fixture's own members, which are declared
        // before the window and so outlive it.
        MainWindowServices s = test::windowServices(listSource, reportingYear, errorReporter);
        s.titleVersion = QStringLiteral(" v2.40");
        s.cases = &store;
        s.messages = &messages;
        // Every keyboard layout the window asks for is recorded instead of being applied.
        s.selectKeyboardLayout = [this](int language) { layouts << language; };
        window = std::make_unique<MainWindow>(std::move(s));
        ASSERT_NO_FATAL_FAILURE(test::showMainWindow(*window));
        // Keys sent to the grid reach the list's shortcuts.
        grid()->setFocus();
    }

    template <class T = QWidget>
    T* child(const char* name) const
    {
        // Looks up a named descendant of the window as type T.
        return test::namedChild<T>(window.get(), name);
    }
    QTableView* grid() const { return child<QTableView>("dgList"); }
    ComboBox* combo(const char* name) const { return child<ComboBox>(name); }
    DateEdit* date(const char* name) const { return child<DateEdit>(name); }
    LineEdit* edit(const char* name) const { return child<LineEdit>(name); }

    // Characters as the keyboard sends them.
    static void type(QWidget* w, const QString& text) { test::typeCharacters(w, text); }
    void typeInto(QWidget* w, const QString& text)
    {
        w->setFocus();
        auto* c = qobject_cast<QComboBox*>(w);
        // An editable combo box takes text through its line edit, so the characters are sent
        // there.
        type(c && c->lineEdit() ? c->lineEdit() : w, text);
    }
    void typeDate(const char* name, DateValue value)
    {
        DateEdit* d = date(name);
        d->setFocus();
        // The date is typed in the edit's own text format, and Tab leaves the field, which commits
        // the value that is then compared.
        type(d, d->textFor(value));
        QTest::keyClick(d, Qt::Key_Tab);
        EXPECT_EQ(d->value(), value) << name;
    }
    void openRow(qint64 id)
    {
        ListTableModel* m = window->patientList()->listModel();
        // The row is found by the text of its ID cell in the sorted view, not by its position in
        // the model.
        const int row = m->findViewRow(m->columnOf("id"), std::to_string(id));
        ASSERT_GE(row, 0) << id;
        // Enter on the grid opens the selected row.
        window->patientList()->selectListRow(row);
        grid()->setFocus();
        QTest::keyClick(grid(), Qt::Key_Return);
    }
    void cancel() { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Escape); }
    int caseCount() const
    {
        const auto t = client->ExecuteList(QStringLiteral("select count(*) as n from Recs"));
        // Reads the count from the answer's cell text(1, 0); the result is -1 when the query
        // fails.
        return t ? QString::fromUtf8(t->text(1, 0).data(), qsizetype(t->text(1, 0).size())).toInt() : -1;
    }
    void saveClick() { QTest::mouseClick(child<QPushButton>("btnSave"), Qt::LeftButton); }
    // The list as shown: every cell with its colour, the selected row, the count.
    QStringList listShown() const
    {
        // A snapshot of the list: the count label, the selected row, then each row's background
        // colour followed by its cells, joined with '|'. Two snapshots compare equal only if both
        // content and look agree.
        const ListTableModel* m = window->patientList()->listModel();
        QStringList out{child<QLabel>("lblCountInfo")->text(),
                        QStringLiteral("selected %1").arg(grid()->currentIndex().row())};
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList row{m->data(m->index(r, 0), Qt::BackgroundRole).value<QColor>().name()};
            for (int c = 0; c < m->columnCount(); ++c)
                row << m->data(m->index(r, c)).toString();
            out << row.join(QLatin1Char('|'));
        }
        return out;
    }
    // A control counts as red when its frame colour is the invalid one.
    bool red(const char* name) const { return frameColourOf(child(name)) == kInvalidFrameColour; }
    bool focusIn(const char* name) const
    {
        QWidget* w = child(name);
        QWidget* f = QApplication::focusWidget();
        // The focus may sit inside the named control, for instance in a combo box's line edit.
        return f && (f == w || w->isAncestorOf(f));
    }

    // Every checked control valid, set directly; the case is ГБ №1's.
    void fillValidCase()
    {
        // Picked by item text, not by keys; choosing the organisation fills the referring doctors.
        selectItemText(combo("cbbMO"), QStringLiteral("ГБ №1"));
        for (const char* name : {"cbbFam", "cbbIm", "cbbOt", "cbbRegion", "cbbLocality", "cbbStreet"})
            combo(name)->setEditText(QStringLiteral("ТЕСТ"));
        edit("edtHouse")->setText(QStringLiteral("5"));
        edit("edtFlat")->setText(QStringLiteral("7"));
        // A SNILS in its formatted shape, the one the editor accepts when it is set directly.
        edit("edtSS")->setText(QStringLiteral("123-456-789 64"));
        date("dedtDr")->setValue(day(1970, 1, 2));
        date("dedtDateMO")->setValue(day(2018, 4, 1));
        // Index 0 is ГБ №1's only doctor, ПЕТРОВ.
        combo("cbbVrachMO")->setCurrentIndex(0);
        edit("edtDSPred")->setText(QStringLiteral("C50.9"));
        combo("cbbPodtv")->setCurrentIndex(0);
        for (const char* name : {"dedtObslRG", "dedtObslUzi", "dedtObslFGDS", "dedtObslKalon", "dedtObslFLG"})
            date(name)->setValue(day(2018, 3, 20));
        child<Memo>("mCommentMO")->setText(QStringLiteral("НЕТ"));
    }

    static test::TestServer* server;
    static RegisterModel* model;
    static RegisterClient* client;
    // The organisation number of the second doctor, the dispensary doctor the opened cases show.
    static constexpr qint64 kDispensaryMoId = 15;
    // The lambdas read the static client at call time, after SetUpTestSuite has set it.
    CountingListSource listSource{[] { return client; }};
    OptionReportingYear reportingYear{[] { return OptionStore(*client, 0); }};
    QStringList errors;
    // Errors are collected as title followed directly by the message.
    FunctionErrorReporter errorReporter{[this](const QString& t, const QString& m) { errors << t + m; }};
    ScriptedMessages messages;
    QList<int> layouts;
    // The store works through the shared client as a user of organisation 0.
    RefusingStore store{[] { return client; }, [] { return kPharmacistMO; }};
    // Declared last, so it is destroyed first, before the store, messages and sources its services
    // point to.
    std::unique_ptr<MainWindow> window;
};

test::TestServer* CaseEditorAgainstServer::server = nullptr;
RegisterModel* CaseEditorAgainstServer::model = nullptr;
RegisterClient* CaseEditorAgainstServer::client = nullptr;

TEST_F(CaseEditorAgainstServer, NewCaseTypedIsSavedFieldByField)
{
    QTest::keyClick(grid(), Qt::Key_Insert);
    ASSERT_EQ(window->activePage()->objectName(), QStringLiteral("tsDataPat"));
    // A pharmacist has no organisation: the case's is chosen, and with it
    // the referring doctors on offer.
    EXPECT_EQ(combo("cbbMO")->currentIndex(), -1);
    EXPECT_EQ(combo("cbbVrachMO")->count(), 0);
    EXPECT_TRUE(child<QPushButton>("btnSave")->isEnabled());
    combo("cbbMO")->setFocus();
    // With nothing selected, Down picks the first item of the sorted list, ГБ №1.
    QTest::keyClick(combo("cbbMO"), Qt::Key_Down);
    ASSERT_EQ(combo("cbbMO")->currentText(), QStringLiteral("ГБ №1"));
    EXPECT_EQ(combo("cbbVrachMO")->currentText(), QStringLiteral("ПЕТРОВ И. С., ТЕРАПЕВТ")); // its only one

    // The refusal status is stored as 1, as the checks after saving show.
    QTest::mouseClick(child<GroupedButton>("btnStatusOtkaz"), Qt::LeftButton);
    typeInto(combo("cbbFam"), QStringLiteral("смирнова"));
    typeInto(combo("cbbIm"), QStringLiteral("Анна"));
    typeInto(combo("cbbOt"), QStringLiteral("ПЕТРОВНА"));
    typeDate("dedtDr", day(1975, 11, 23));
    QTest::mouseClick(child<GroupedButton>("btnSexM"), Qt::LeftButton);
    // Eleven digits typed are formatted into the SNILS shape as they come.
    typeInto(edit("edtSS"), QStringLiteral("12345678964"));
    EXPECT_EQ(edit("edtSS")->text(), QStringLiteral("123-456-789 64"));
    typeInto(edit("edtPolis"), QStringLiteral("6789012345"));
    typeInto(combo("cbbRegion"), QStringLiteral("ДЕМИДОВСКИЙ"));
    typeInto(combo("cbbLocality"), QStringLiteral("ДЕМИДОВ"));
    typeInto(combo("cbbStreet"), QStringLiteral("СОВЕТСКАЯ"));
    typeInto(edit("edtHouse"), QStringLiteral("12А"));
    typeInto(edit("edtFlat"), QStringLiteral("3"));

    window->activatePage(PageSlot::Referral);
    typeDate("dedtDateMO", day(2018, 4, 2));
    // The diagnosis is uppercased as it is typed.
    typeInto(edit("edtDSPred"), QStringLiteral("c509")); // the fourth key becomes the full stop
    EXPECT_EQ(edit("edtDSPred")->text(), QStringLiteral("C50."));
    type(edit("edtDSPred"), QStringLiteral("9"));
    EXPECT_EQ(child<QLabel>("lblDSPredInfo")->text(), QStringLiteral("Молочной железы неуточненной части"));
    combo("cbbPodtv")->setFocus();
    QTest::keyClick(combo("cbbPodtv"), Qt::Key_Down);
    // From no selection the first Down picks ГИСТОЛОГИЧЕСКИ and the second ЦИТОЛОГИЧЕСКИ, stored
    // as 2.
    QTest::keyClick(combo("cbbPodtv"), Qt::Key_Down);
    EXPECT_EQ(combo("cbbPodtv")->currentText(), QStringLiteral("ЦИТОЛОГИЧЕСКИ"));
    const char* exams[] = {"dedtObslRG", "dedtObslUzi", "dedtObslFGDS", "dedtObslKalon", "dedtObslFLG"};
    for (int i = 0; i < 5; ++i)
        typeDate(exams[i], day(2018, 3, 10 + i));
    // Leading and trailing blanks and the newline are dropped and the rest is uppercased: "БЕЗ
    // ЖАЛОБ".
    typeInto(child<Memo>("mCommentMO"), QStringLiteral("  без жалоб \n"));

    const int before = caseCount();
    saveClick();
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(window->activePage(), window->patientList());
    // The save added exactly one case to the register.
    ASSERT_EQ(caseCount(), before + 1);

    // The list selects the new case, the last row.
    const std::optional<qint64> id = window->patientList()->currentRowId();
    ASSERT_TRUE(id);
    Recs r;
    ASSERT_TRUE(client->Retrieve(*id, r));
    EXPECT_EQ(r.mo(), kHospitalMO);
    // The case belongs to the organisation chosen, while its creator stays the pharmacist's 0.
    EXPECT_EQ(r.moCreator(), kPharmacistMO);
    EXPECT_EQ(r.status(), 1);
    EXPECT_EQ(r.fam(), QStringLiteral("СМИРНОВА"));
    EXPECT_EQ(r.im(), QStringLiteral("АННА"));
    EXPECT_EQ(r.ot(), QStringLiteral("ПЕТРОВНА"));
    EXPECT_EQ(r.dr(), day(1975, 11, 23));
    EXPECT_EQ(r.sex(), QStringLiteral("М"));
    EXPECT_EQ(r.ss(), QStringLiteral("123-456-789 64"));
    EXPECT_EQ(r.polis(), QStringLiteral("6789012345"));
    EXPECT_EQ(r.region(), QStringLiteral("ДЕМИДОВСКИЙ"));
    EXPECT_EQ(r.locality(), QStringLiteral("ДЕМИДОВ"));
    EXPECT_EQ(r.street(), QStringLiteral("СОВЕТСКАЯ"));
    EXPECT_EQ(r.house(), QStringLiteral("12А"));
    EXPECT_EQ(r.flat(), QStringLiteral("3"));
    EXPECT_EQ(r.dateMO(), day(2018, 4, 2));
    EXPECT_EQ(r.vrachMO(), kHospitalPetrov);
    EXPECT_EQ(r.dsPred(), 1);
    EXPECT_EQ(r.podtv(), 2);
    EXPECT_EQ(r.obslRG(), day(2018, 3, 10));
    EXPECT_EQ(r.obslUzi(), day(2018, 3, 11));
    EXPECT_EQ(r.obslFGDS(), day(2018, 3, 12));
    EXPECT_EQ(r.obslKalon(), day(2018, 3, 13));
    EXPECT_EQ(r.obslFLG(), day(2018, 3, 14));
    EXPECT_EQ(r.commentMO(), QStringLiteral("БЕЗ ЖАЛОБ"));
    // The dispensary's fields are never written here.
    EXPECT_TRUE(r.dateXEB().isNull());
    EXPECT_EQ(r.dsOkon(), 0);

    // The case is removed again so later tests see only the three starting cases.
    ASSERT_TRUE(client->Delete(tables::Recs, *id));
}

TEST_F(CaseEditorAgainstServer, DoctorsFollowTheChosenOrganisationAndResolveInIt)
{
    // The list is sorted: ГБ №1, ПОЛИКЛИНИКА №3, ЦРБ. ЦРБ has a namesake of
    // ГБ №1's doctor: the one saved is the case organisation's.
    const QString petrov = QStringLiteral("ПЕТРОВ И. С., ТЕРАПЕВТ");
    const QString sidorov = QStringLiteral("СИДОРОВ И. С., ХИРУРГ");
    const struct {
        Qt::Key key;
        const char16_t* shown;
        QStringList doctors;
        QString chosen;
        qint64 mo, doctor;
    } cases[] = {
        {Qt::Key_End, u"ЦРБ", {petrov, sidorov}, petrov, kDistrictMO, kDistrictPetrov},
        {Qt::Key_End, u"ЦРБ", {petrov, sidorov}, sidorov, kDistrictMO, kDistrictSidorov},
        {Qt::Key_Home, u"ГБ №1", {petrov}, petrov, kHospitalMO, kHospitalPetrov},
    };
    for (const auto& c : cases) {
        // Each after an opened case of another organisation than the one chosen.
        openRow(1);
        cancel();
        QTest::keyClick(grid(), Qt::Key_Insert);
        fillValidCase();
        combo("cbbMO")->setFocus();
        QTest::keyClick(combo("cbbMO"), Qt::Key_Down);
        QTest::keyClick(combo("cbbMO"), c.key);
        ASSERT_EQ(combo("cbbMO")->currentText(), QString::fromUtf16(c.shown));
        QStringList offered;
        for (int i = 0; i < combo("cbbVrachMO")->count(); ++i)
            offered << combo("cbbVrachMO")->itemText(i);
        EXPECT_EQ(offered, c.doctors);
        // Both Petrovs show the same text, so only the ID saved tells which organisation's doctor
        // was taken.
        selectItemText(combo("cbbVrachMO"), c.chosen);
        saveClick();
        ASSERT_TRUE(messages.shown.isEmpty()) << messages.shown.join(QLatin1Char('\n')).toStdString();
        const qint64 id = *window->patientList()->currentRowId();
        Recs r;
        ASSERT_TRUE(client->Retrieve(id, r));
        EXPECT_EQ(r.mo(), c.mo);
        EXPECT_EQ(r.moCreator(), kPharmacistMO);
        // ЦРБ's Petrov must be saved as 3, not as ГБ №1's 1.
        EXPECT_EQ(r.vrachMO(), c.doctor) << c.chosen.toStdString();
        ASSERT_TRUE(client->Delete(tables::Recs, id));
    }

    // An organisation without doctors leaves none to choose: not saved.
    QTest::keyClick(grid(), Qt::Key_Insert);
    fillValidCase();
    selectItemText(combo("cbbMO"), QStringLiteral("Поликлиника №3"));
    // Поликлиника №3 has no doctors, so the doctor combo stays empty.
    EXPECT_EQ(combo("cbbVrachMO")->count(), 0);
    const int before = caseCount();
    saveClick();
    EXPECT_EQ(messages.shown, QStringList{QStringLiteral("Внимание | ") + kAllFields});
    EXPECT_TRUE(red("cbbVrachMO"));
    EXPECT_EQ(caseCount(), before);
}

TEST_F(CaseEditorAgainstServer, EmptyNewCaseTurnsEveryRequiredControlRedWithOneDialog)
{
    QTest::keyClick(grid(), Qt::Key_Insert);
    window->activatePage(PageSlot::Referral);
    // Until the first check the diagnosis label says nothing.
    EXPECT_TRUE(child<QLabel>("lblDSPredInfo")->text().isEmpty()); // nothing typed, nothing said yet
    const int before = caseCount();
    saveClick();
    // One save gives exactly one dialog, however many fields fail.
    EXPECT_EQ(messages.shown, QStringList{QStringLiteral("Внимание | ") + kAllFields});
    EXPECT_EQ(caseCount(), before);
    // The organisation too: a pharmacist has none to fall back on.
    for (const char* name : {"cbbMO", "cbbFam", "cbbIm", "cbbOt", "dedtDr", "cbbRegion", "cbbLocality", "cbbStreet",
                             "edtHouse", "edtFlat", "edtSS", "dedtDateMO", "cbbVrachMO", "edtDSPred", "cbbPodtv",
                             "dedtObslRG", "dedtObslUzi", "dedtObslFGDS", "dedtObslKalon", "dedtObslFLG", "mCommentMO"})
        EXPECT_TRUE(red(name)) << name;
    // The check runs the lookup on the empty diagnosis too and says it does not exist.
    EXPECT_EQ(child<QLabel>("lblDSPredInfo")->text(), QStringLiteral("Данного диагноза не существует"));
    EXPECT_EQ(window->activePage()->objectName(), QStringLiteral("tsDataPat"));
    // The focus goes to the first failing control, the organisation on the patient page.
    EXPECT_TRUE(focusIn("cbbMO"));
    EXPECT_TRUE(child<QPushButton>("btnSave")->isEnabled()); // still editing
}

TEST_F(CaseEditorAgainstServer, EachWrongControlAloneIsReportedAndFocused)
{
    // Built from the real date, so the case stays one day ahead whenever the test runs.
    const DateValue tomorrow = DateValue::today().addDays(1);
    const struct {
        const char* control;
        std::function<void()> spoil;
        const char* page;
    } cases[] = {
        {"cbbMO", [this] { combo("cbbMO")->setCurrentIndex(-1); }, "tsDataPat"},
        {"cbbFam", [this] { combo("cbbFam")->setEditText(QString()); }, "tsDataPat"},
        {"edtFlat", [this] { edit("edtFlat")->clear(); }, "tsDataPat"},
        {"dedtDr", [=, this] { date("dedtDr")->setValue(tomorrow); }, "tsDataPat"},
        {"dedtDr", [this] { date("dedtDr")->setValue(day(1900, 12, 31)); }, "tsDataPat"},
        {"edtSS", [this] { edit("edtSS")->setText(QStringLiteral("123-456-789 65")); }, "tsDataPat"},
        {"edtSS", [this] { edit("edtSS")->setText(QStringLiteral("12345678964")); }, "tsDataPat"},
        {"edtDSPred", [this] { edit("edtDSPred")->setText(QStringLiteral("C50")); }, "tsDataMO"},
        {"edtDSPred", [this] { edit("edtDSPred")->clear(); }, "tsDataMO"},
        {"dedtDateMO", [=, this] { date("dedtDateMO")->setValue(tomorrow); }, "tsDataMO"},
        {"cbbVrachMO", [this] { combo("cbbVrachMO")->setCurrentIndex(-1); }, "tsDataMO"},
        {"cbbPodtv", [this] { combo("cbbPodtv")->setCurrentIndex(-1); }, "tsDataMO"},
        {"dedtObslKalon", [this] { date("dedtObslKalon")->setValue(day(1900, 6, 1)); }, "tsDataMO"},
        {"dedtObslFLG", [this] { date("dedtObslFLG")->setValue(DateValue()); }, "tsDataMO"},
        {"mCommentMO", [this] { child<Memo>("mCommentMO")->clear(); }, "tsDataMO"},
    };
    QTest::keyClick(grid(), Qt::Key_Insert);
    const int before = caseCount();
    for (const auto& c : cases) {
        messages.shown.clear();
        // Every control is refilled with valid data before each case, so only the one spoiled
        // control can fail.
        fillValidCase();
        // Each case starts on the patient page, so a failure on the referral page shows the editor
        // switching pages to its control.
        window->activatePage(PageSlot::Patient);
        c.spoil();
        saveClick();
        EXPECT_EQ(messages.shown, QStringList{QStringLiteral("Внимание | ") + kAllFields}) << c.control;
        EXPECT_TRUE(red(c.control)) << c.control;
        // A control left valid does not turn red: the name field stays uncoloured in every case.
        EXPECT_FALSE(red("cbbIm")) << c.control;
        EXPECT_EQ(window->activePage()->objectName(), QLatin1String(c.page)) << c.control;
        EXPECT_TRUE(focusIn(c.control)) << c.control;
    }
    // None of the spoiled saves reached the register.
    EXPECT_EQ(caseCount(), before);
    // Today itself passes.
    messages.shown.clear();
    fillValidCase();
    // Today as the referral date is accepted, though tomorrow was refused.
    date("dedtDateMO")->setValue(DateValue::today());
    EXPECT_TRUE(window->editor()->ValidateCase()) << messages.shown.join(QLatin1Char('\n')).toStdString();
}

TEST_F(CaseEditorAgainstServer, DuplicateSnilsRefusesANewCaseOnly)
{
    QTest::keyClick(grid(), Qt::Key_Insert);
    fillValidCase();
    // The SNILS of case 1, which belongs to ГБ №1, the organisation the message names.
    edit("edtSS")->setText(QStringLiteral("112-233-445 95")); // case 1's
    const int before = caseCount();
    saveClick();
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].startsWith(
        QStringLiteral("Внимание | Пациент с таким СНИЛС уже присутствует в ГБ №1\n\rДата ввода записи: ")))
        << messages.shown[0].toStdString();
    EXPECT_TRUE(red("edtSS"));
    EXPECT_TRUE(focusIn("edtSS"));
    EXPECT_EQ(caseCount(), before);
    // Confirms dropping the typed case when it is left.
    messages.answers = {ModalAnswer::Confirmed}; // drop what was typed
    cancel();

    // The opened case itself holds that SNILS and passes.
    messages.shown.clear();
    // Case 1 holds this SNILS itself, so the check leaves its own row out and passes.
    openRow(1);
    EXPECT_TRUE(window->editor()->ValidateCase()) << messages.shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(CaseEditorAgainstServer, RefusedSaveKeepsEverythingTyped)
{
    QTest::keyClick(grid(), Qt::Key_Insert);
    fillValidCase();
    typeInto(combo("cbbFam"), QStringLiteral("ЁЛКИНА"));
    const QString fam = combo("cbbFam")->currentText();
    // The store refuses before any request, so the register is left untouched.
    store.refuse = true;
    const int before = caseCount();
    saveClick();
    EXPECT_EQ(messages.shown,
              QStringList{QStringLiteral("Ошибка! | Ошибка при добавления записи\nСервер отказал (код 403).")});
    EXPECT_NE(window->activePage(), window->patientList());
    // Everything typed is still there after the refusal, ready for another Save.
    EXPECT_EQ(combo("cbbFam")->currentText(), fam);
    EXPECT_EQ(edit("edtSS")->text(), QStringLiteral("123-456-789 64"));
    EXPECT_EQ(child<Memo>("mCommentMO")->text(), QStringLiteral("НЕТ"));
    EXPECT_TRUE(child<QPushButton>("btnSave")->isEnabled());
    EXPECT_EQ(caseCount(), before);

    // Retried once the server takes it.
    store.refuse = false;
    messages.shown.clear();
    saveClick();
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_EQ(window->activePage(), window->patientList());
    ASSERT_EQ(caseCount(), before + 1);
    const qint64 id = *window->patientList()->currentRowId();
    Recs r;
    ASSERT_TRUE(client->Retrieve(id, r));
    EXPECT_EQ(r.fam(), fam);
    ASSERT_TRUE(client->Delete(tables::Recs, id));
}

// A save the register refuses shows the message and, beneath it, the
// server's reason.
TEST_F(CaseEditorAgainstServer, RefusedUpdateShowsTheServersReasonBeneathTheMessage)
{
    {
        // An account that reads the register but may not change a case.
        RegisterClient admin(QStringLiteral("127.0.0.1"), QString::number(server->port()), *model);
        // A separate administrator client, scoped so it is gone before the shared client switches
        // user.
        ASSERT_TRUE(admin.ServerTimestampSynchronize());
        ASSERT_TRUE(admin.SetUser(QStringLiteral("Admin"), QString::fromStdString(server->adminPassword())));
        AuthGroup readOnly;
        readOnly.setIdent(QStringLiteral("CasesReadOnly"));
        readOnly.setSessionTimeout(60);
        readOnly.setAccessRights(QStringLiteral("0,2-12,0,4,12,0,4,12,0,4,12,0"));
        ASSERT_TRUE(admin.Add(readOnly));
    }
    // A user in the group just added, in the pharmacist's organisation 0.
    server->addUser("READER", "READPW1", "CasesReadOnly", 4, kPharmacistMO);
    ASSERT_TRUE(client->SetUser(QStringLiteral("READER"), QStringLiteral("READPW1")));
    openRow(1);
    Recs before;
    ASSERT_TRUE(client->Retrieve(1, before));
    messages.shown.clear();
    // The save is called directly, since the opened case's Save button is disabled.
    const bool saved = window->editor()->SaveCase(false);
    // The dialogs are copied before cancel, which could add its own.
    const QStringList shown = messages.shown;
    cancel();
    // The shared client is back on the pharmacist's account before the checks, for the tests that
    // follow.
    ASSERT_TRUE(client->SetUser(QStringLiteral("PROVIZOR"), QStringLiteral("PROVPW1")));

    EXPECT_FALSE(saved);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Ошибка! | Ошибка при изменении записи\nno right to update Recs")});
    Recs after;
    ASSERT_TRUE(client->Retrieve(1, after));
    // Field by field, the stored case equals its state before the refused save.
    for (int f = 0; f < int(before.table().fields.size()); ++f)
        EXPECT_EQ(after.valueAt(f), before.valueAt(f)) << before.table().fields[std::size_t(f)].name;
}

TEST_F(CaseEditorAgainstServer, OpenedCaseIsReadOnlyWithTheTabsItsDataCalls)
{
    const struct {
        qint64 id;
        bool dispensaryTab, resultTab;
        const char* statusButton;
        bool stagePanel;
        // Case 2 comes right after case 3, so its empty doctor shows the combo is cleared rather
        // than kept from the case before.
        const char16_t* dispensaryDoctor; // none after a case that had one
    } cases[] = {
        {1, true, true, "btnStatusOtkaz", true, u"ЯКОВЛЕВ И. С., ОНКОЛОГ"}, // attended, ended, C code, refused
        {3, true, true, "btnStatusLech", false, u"ЯКОВЛЕВ И. С., ОНКОЛОГ"}, // again ended (two in a row); D code; status 5
        {2, false, false, "btnStatusUmer", false, u""},                    // not attended; died
        {1, true, true, "btnStatusOtkaz", true, u"ЯКОВЛЕВ И. С., ОНКОЛОГ"},
    };
    for (const auto& c : cases) {
        openRow(c.id);
        // An opened case lands on its prescriptions, the one thing changed in it.
        ASSERT_EQ(window->activePage()->objectName(), QStringLiteral("tsDataNazn")) << c.id;
        EXPECT_TRUE(window->isTabVisible(PageSlot::Prescription));
        EXPECT_FALSE(window->isTabVisible(PageSlot::Dispensing)) << "no dispensing in this register";
        EXPECT_TRUE(window->isTabVisible(PageSlot::Patient));
        EXPECT_TRUE(window->isTabVisible(PageSlot::Referral));
        EXPECT_FALSE(window->isTabVisible(PageSlot::List));
        EXPECT_EQ(window->isTabVisible(PageSlot::Dispensary), c.dispensaryTab) << c.id;
        EXPECT_EQ(window->isTabVisible(PageSlot::Result), c.resultTab) << c.id;
        EXPECT_EQ(child<QCheckBox>("cbLechEnd")->isChecked(), c.resultTab) << c.id;
        // The three case pages are disabled for an opened case, although they are shown.
        for (const char* page : {"tsDataPat", "tsDataMO", "tsDataXEB"})
            EXPECT_FALSE(child(page)->isEnabled()) << page;
        EXPECT_FALSE(child<QPushButton>("btnSave")->isEnabled());
        EXPECT_TRUE(child<GroupedButton>(c.statusButton)->isChecked()) << c.id;
        // Visibility is taken relative to its page, since that page may itself be hidden.
        EXPECT_EQ(child("pnlNapravStad")->isVisibleTo(child("tsDataXEB")), c.stagePanel) << c.id;
        EXPECT_EQ(combo("cbbVrachXEB")->currentText(), QString::fromUtf16(c.dispensaryDoctor)) << c.id;
        cancel();
        ASSERT_EQ(window->activePage(), window->patientList());
    }

    openRow(1);
    EXPECT_EQ(combo("cbbFam")->currentText(), QStringLiteral("ОРЛОВА"));
    EXPECT_EQ(combo("cbbMO")->currentText(), QStringLiteral("ГБ №1"));
    EXPECT_EQ(date("dedtDr")->value(), day(1960, 5, 4));
    EXPECT_TRUE(child<GroupedButton>("btnSexW")->isChecked());
    EXPECT_FALSE(child<GroupedButton>("btnSexM")->isChecked());
    EXPECT_EQ(combo("cbbVrachMO")->currentText(), QStringLiteral("ПЕТРОВ И. С., ТЕРАПЕВТ"));
    EXPECT_EQ(edit("edtDSPred")->text(), QStringLiteral("C50.9"));
    EXPECT_EQ(combo("cbbPodtv")->currentText(), QStringLiteral("ЦИТОЛОГИЧЕСКИ"));
    EXPECT_EQ(combo("cbbVrachXEB")->currentText(), QStringLiteral("ЯКОВЛЕВ И. С., ОНКОЛОГ"));
    EXPECT_EQ(combo("cbbNaprav")->currentText(), QStringLiteral("ХИРУРГИЧЕСКОЕ ЛЕЧЕНИЕ"));
    EXPECT_EQ(edit("edtStad")->text(), QStringLiteral("T2N1M0"));
    // The treatment combos show names for the numbers 2, 1 and 3 stored in case 1.
    EXPECT_EQ(combo("cbbLechHar")->currentText(), QStringLiteral("ПАЛЛИАТИВНОЕ"));
    EXPECT_EQ(combo("cbbLechMesto")->currentText(), QStringLiteral("АМБУЛАТОРНО"));
    EXPECT_EQ(combo("cbbLechMetod")->currentText(), QStringLiteral("ЛЕКАРСТВЕННОЕ"));
    // Enter on the read-only patient tabs, where no Save button is shown,
    // saves nothing: the case stays as stored, Modified included.
    Recs before;
    ASSERT_TRUE(client->Retrieve(1, before));
    // Case 1 was created by ГБ №1, which distinguishes it from the pharmacist's 0 in the save
    // below.
    ASSERT_EQ(before.moCreator(), kHospitalMO);
    ASSERT_EQ(window->activePage()->objectName(), QStringLiteral("tsDataNazn"));
    for (PageSlot tab : {PageSlot::Patient, PageSlot::Referral}) {
        window->activatePage(tab);
        // The page's controls are disabled, so the window itself takes the focus and Enter goes
        // there.
        window->setFocus(); // the page's controls are disabled
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(window->activePage(), window->page(tab));
    }
    Recs after;
    ASSERT_TRUE(client->Retrieve(1, after));
    for (int f = 0; f < int(before.table().fields.size()); ++f)
        EXPECT_EQ(after.valueAt(f), before.valueAt(f)) << before.table().fields[std::size_t(f)].name;
    // An update, however it comes, keeps who entered the case.
    ASSERT_TRUE(window->editor()->SaveCase(false));
    ASSERT_TRUE(client->Retrieve(1, after));
    EXPECT_EQ(after.moCreator(), kHospitalMO);
    EXPECT_EQ(after.mo(), kHospitalMO);
    EXPECT_EQ(after.vrachMO(), kHospitalPetrov);
    cancel();

    // A new case after viewing one: empty fields on enabled pages, no
    // organisation, policy or sex of the patient viewed (a man here), and no
    // doctors until an organisation is chosen.
    Recs man = before;
    man.setSex(QStringLiteral("М"));
    // Case 1 is changed to a man, so that a new case showing W proves nothing was carried over
    // from it.
    ASSERT_TRUE(client->Update(man));
    openRow(1);
    ASSERT_TRUE(child<GroupedButton>("btnSexM")->isChecked());
    ASSERT_FALSE(edit("edtPolis")->text().isEmpty());
    cancel();
    QTest::keyClick(grid(), Qt::Key_Insert);
    EXPECT_EQ(combo("cbbMO")->currentIndex(), -1);
    EXPECT_EQ(combo("cbbVrachMO")->count(), 0);
    EXPECT_TRUE(edit("edtPolis")->text().isEmpty());
    // Sex starts as W, as in a fresh window, not as the case last viewed.
    EXPECT_TRUE(child<GroupedButton>("btnSexW")->isChecked()); // as the window first opens
    EXPECT_FALSE(child<GroupedButton>("btnSexM")->isChecked());
    for (const char* page : {"tsDataPat", "tsDataMO"})
        EXPECT_TRUE(child(page)->isEnabled()) << page;
    EXPECT_FALSE(window->isTabVisible(PageSlot::Dispensary));
    EXPECT_FALSE(window->isTabVisible(PageSlot::Result));
    EXPECT_TRUE(combo("cbbFam")->currentText().isEmpty());
    EXPECT_TRUE(edit("edtSS")->text().isEmpty());
    EXPECT_TRUE(date("dedtObslFLG")->value().isNull());
    EXPECT_TRUE(child<Memo>("mCommentMO")->text().isEmpty());
    EXPECT_EQ(combo("cbbPodtv")->currentIndex(), -1);
    EXPECT_TRUE(child<GroupedButton>("btnStatusOtkaz")->isChecked()); // as last shown
    cancel();
    // Case 1 is restored to how it was stored before this test.
    ASSERT_TRUE(client->Update(before));
}

// The line above the case pages names the case opened, on every one of its
// pages, and follows a new case as it is typed.
TEST_F(CaseEditorAgainstServer, PatientHeaderNamesTheCaseOnEveryCasePage)
{
    auto* header = child<QLabel>("lblPatient");
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->isVisible()) << "not on the list";
    const struct {
        qint64 id;
        const char* line;
    } cases[] = {
        {1, "ОРЛОВА ОЛЬГА ОЛЕГОВНА  ·  д.р. 04.05.1960  ·  СНИЛС 112-233-445 95  ·  ГБ №1"},
        {2, "БЕЛОВ ОЛЬГА ОЛЕГОВНА  ·  д.р. 04.05.1960  ·  СНИЛС 222-333-444 55  ·  ГБ №1"},
    };
    for (const auto& c : cases) {
        // The header line for each opened case is checked on all six case pages.
        openRow(c.id);
        for (PageSlot slot : {PageSlot::Patient, PageSlot::Referral, PageSlot::Dispensary, PageSlot::Result,
                              PageSlot::Prescription, PageSlot::Dispensing}) {
            window->activatePage(slot);
            ASSERT_EQ(window->activePage(), window->page(slot));
            EXPECT_TRUE(header->isVisible()) << rowOfSlot(slot).objectName;
            // The tooltip holds the whole line, while the label's text may be shortened.
            EXPECT_EQ(header->toolTip(), QString::fromUtf8(c.line)) << rowOfSlot(slot).objectName;
        }
        // The line fits the window: cut, never wider than its place.
        EXPECT_LE(header->width(), window->width());
        // The text is the tooltip elided on the right to the label's inner width.
        EXPECT_EQ(header->text(), header->fontMetrics().elidedText(header->toolTip(), Qt::ElideRight,
                                                                   header->contentsRect().width()));
        cancel();
        EXPECT_FALSE(header->isVisible());
    }

    // A new case starts empty and shows what is typed so far.
    QTest::keyClick(grid(), Qt::Key_Insert);
    EXPECT_TRUE(header->isVisible());
    EXPECT_TRUE(header->toolTip().isEmpty()) << header->toolTip().toStdString();
    typeInto(combo("cbbFam"), QStringLiteral("ЗУЕВ"));
    edit("edtSS")->setText(QStringLiteral("123-456-789 64"));
    selectItemText(combo("cbbMO"), QStringLiteral("ЦРБ"));
    // A partly typed case shows only the parts filled in, joined with the same separators.
    EXPECT_EQ(header->toolTip(), QStringLiteral("ЗУЕВ  ·  СНИЛС 123-456-789 64  ·  ЦРБ"));
    messages.answers = {ModalAnswer::Confirmed};
    cancel();
}

// "МО №", "МО создало" and "Статус" keep their numbers; the tooltip of a
// cell names what the number stands for.
TEST_F(CaseEditorAgainstServer, ListNumbersAreNamedInTheirTooltips)
{
    ListTableModel* m = window->patientList()->listModel();
    auto* delegate = qobject_cast<ListItemDelegate*>(grid()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // Builds a view item option with the cell's rectangle and asks the list's delegate for that
    // cell's tooltip.
    const auto tip = [&](qint64 id, const char* field) {
        const int row = m->findViewRow(m->columnOf("id"), std::to_string(id));
        const QModelIndex cell = m->index(row, m->columnOf(field));
        QStyleOptionViewItem option;
        option.initFrom(grid());
        option.rect = grid()->visualRect(cell);
        return std::make_pair(m->data(cell).toString(), delegate->toolTipFor(option, cell));
    };
    using P = std::pair<QString, QString>;
    EXPECT_EQ(tip(1, "mo"), P(QStringLiteral("1"), QStringLiteral("ГБ №1")));
    EXPECT_EQ(tip(1, "MOCreator"), P(QStringLiteral("1"), QStringLiteral("ГБ №1")));
    EXPECT_EQ(tip(1, "status"), P(QStringLiteral("1"), QStringLiteral("Отказ от лечения")));
    EXPECT_EQ(tip(2, "status"), P(QStringLiteral("2"), QStringLiteral("Умер")));
    // Status 5 has no name, so its cell has no tooltip.
    EXPECT_EQ(tip(3, "status"), P(QStringLiteral("5"), QString())) << "no such status";
    EXPECT_EQ(tip(1, "id").second, QString());
}

// The frames of a check belong to that check: a new case starts, and an
// opened case shows, with none of them, red or green.
TEST_F(CaseEditorAgainstServer, EmptyAndOpenedFormsShowNoFramesOfAnEarlierCheck)
{
    // Lists every control on the four case pages whose frame is coloured anything other than
    // neutral.
    const auto framed = [&] {
        QStringList coloured;
        for (const char* page : {"tsDataPat", "tsDataMO", "tsDataXEB", "tsDataRez"}) {
            for (QWidget* w : child(page)->findChildren<QWidget*>()) {
                const QColor c = frameColourOf(w);
                if (c.isValid() && c != kNeutralFrameColour)
                    coloured << w->objectName() + QLatin1Char(' ') + c.name();
            }
        }
        return coloured;
    };
    // A refused save leaves red and green frames behind.
    QTest::keyClick(grid(), Qt::Key_Insert);
    typeInto(combo("cbbFam"), QStringLiteral("ЗУЕВ"));
    // Only a surname is typed, so the save is refused and leaves frames coloured.
    saveClick();
    ASSERT_TRUE(red("cbbIm"));
    ASSERT_FALSE(framed().isEmpty());
    messages.answers = {ModalAnswer::Confirmed};
    cancel();
    ASSERT_EQ(window->activePage(), window->patientList());

    QTest::keyClick(grid(), Qt::Key_Insert);
    // A new case opened after that refusal starts with no coloured frames.
    EXPECT_TRUE(framed().isEmpty()) << "new case: " << framed().join(u' ').toStdString();
    fillValidCase();
    // A valid save runs the check and colours frames, and the opened case after it must show none
    // of them.
    saveClick();
    ASSERT_EQ(window->activePage(), window->patientList()) << messages.shown.join(QLatin1Char('\n')).toStdString();
    openRow(1);
    EXPECT_TRUE(framed().isEmpty()) << "opened case: " << framed().join(u' ').toStdString();
    cancel();
    // The case saved above is the only one named ТЕСТ; it is found by that name and deleted.
    const auto t = client->ExecuteList(QStringLiteral("select id from Recs where Fam = 'ТЕСТ'"));
    ASSERT_TRUE(t && t->rowCount() == 1);
    ASSERT_TRUE(client->Delete(tables::Recs, QString::fromUtf8(t->text(1, 0).data(), qsizetype(t->text(1, 0).size())).toLongLong()));
}

// WCAG contrast of the darkest pixel of a control against the colour at
// its inner edge (its background).
double textContrast(QWidget* w)
{
    // The control's own rendering, without the window around it.
    const QImage shot = w->grab().toImage();
    const auto luminance = [](QColor c) { return relativeLuminance(c); };
    // The background is sampled 4 pixels in from the left edge, halfway down.
    const double background = luminance(shot.pixelColor(4, shot.height() / 2));
    double darkest = background;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 3; x < shot.width() * 2 / 3; ++x)
            darkest = std::min(darkest, luminance(shot.pixelColor(x, y)));
    // WCAG's ratio, lighter plus 0.05 over darker plus 0.05; black on white gives 1.05 / 0.05 =
    // 21, and a control with no pixel darker than its background gives 1.
    return (std::max(background, darkest) + 0.05) / (std::min(background, darkest) + 0.05);
}

TEST_F(CaseEditorAgainstServer, ReadOnlyCaseTextIsReadable)
{
    openRow(1);
    window->activatePage(PageSlot::Patient);
    // Case 1's patient page is disabled, so its controls are drawn in their read-only look.
    ASSERT_FALSE(child("tsDataPat")->isEnabled());
    for (const char* name : {"cbbFam", "edtSS", "dedtDr", "cbbMO"})
        EXPECT_GE(textContrast(child(name)), 4.5) << name;
    cancel();
}

// Every page as a user meets it, at a small screen's size and at a usual
// one: the text of each visible control, read-only ones included, stands out
// from its background by WCAG AA's 4.5:1 at least, and no caption is cut.
TEST_F(CaseEditorAgainstServer, EveryPageIsLegibleAtBothSizes)
{
    // The program's fonts, as its start sets them.
    const QFont before = QApplication::font();
    // The program's body font is applied for the test; the guard restores the previous font on
    // every exit.
    QApplication::setFont(bodyFont());
    const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    QStringList found;
    QSize size;
    const auto look = [&](const QString& where) {
        // Nothing is pushed past the screen's edge either.
        if (window->width() > size.width() || window->height() > size.height())
            found << where + QStringLiteral(": window grew to %1x%2").arg(window->width()).arg(window->height());
        // The Save button of the page left fades out first.
        QWidget* save = child("btnSave");
        // Waits until the Save button has finished fading or is hidden, so no half-drawn button is
        // judged.
        EXPECT_TRUE(QTest::qWaitFor([&] { return save->isEnabled() || !save->isVisible(); })) << where.toStdString();
        QApplication::processEvents();
        // Every text below 4.5:1 and every clipped caption is collected, so a single failure at
        // the end lists them all.
        for (const QString& f : legibility::illegibleTexts(window.get(), 4.5))
            found << where + QStringLiteral(": ") + f;
        for (const QString& f : legibility::clippedCaptions(window.get()))
            found << where + QStringLiteral(": cut: ") + f;
    };
    for (const QSize screen : {QSize(1024, 600), QSize(1280, 1024)}) {
        size = screen;
        // The window takes each screen size at the origin; look then reports it if it grew beyond
        // that size.
        window->setGeometry(QRect(QPoint(0, 0), size));
        const QString at = QStringLiteral("%1x%2 ").arg(size.width()).arg(size.height());
        // The list with every row colour, each row selected in turn.
        for (int row = 0; row < window->patientList()->listModel()->rowCount(); ++row) {
            window->patientList()->selectListRow(row);
            look(at + QStringLiteral("list, row %1 selected").arg(row));
        }

        // An opened case: read-only but for its prescriptions.
        openRow(1);
        for (PageSlot slot : {PageSlot::Patient, PageSlot::Referral, PageSlot::Dispensary, PageSlot::Result,
                              PageSlot::Prescription}) {
            window->activatePage(slot);
            look(at + QString::fromLatin1(rowOfSlot(slot).objectName) + QStringLiteral(" read-only"));
        }
        cancel();

        QTest::keyClick(grid(), Qt::Key_Insert);
        fillValidCase();
        for (PageSlot slot : {PageSlot::Patient, PageSlot::Referral}) {
            window->activatePage(slot);
            look(at + QString::fromLatin1(rowOfSlot(slot).objectName) + QStringLiteral(" new"));
        }
        // The new case is typed in, so leaving asks; the answer is queued first.
        messages.answers = {ModalAnswer::Confirmed};
        cancel();

        for (Command command : {Command::Settings, Command::About, Command::Statistics, Command::Help,
                                Command::Export, Command::Doctors}) {
            window->RunCommand(command);
            look(at + window->activePage()->objectName());
            // Returns from each command's page to the list before the next.
            window->ClientCancelClick();
        }
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

TEST_F(CaseEditorAgainstServer, OneDeleteKeyAsksOnceAndDeletesTheCaseWithItsDrugRecords)
{
    // Two cases with drug records; the one under the cursor goes.
    const auto insertCase = [](const char16_t* fam, int drugRecords) {
        Recs r;
        r.setFam(QString::fromUtf16(fam));
        r.setMO(kHospitalMO);
        r.setDSPred(1);
        // A bare case with only a surname, organisation and referral diagnosis.
        const qint64 id = client->Add(r).valueOr(0);
        for (int k = 0; k < drugRecords; ++k) {
            RecsLS link;
            // The drug records get dates from 1 April on and counts 1, 2 and so on.
            link.setDateNazn(day(2018, 4, 1 + k));
            link.setDoz(QStringLiteral("150 МГ"));
            link.setCount(1 + k);
            EXPECT_GT(client->ManyAdd(id, 1, link).valueOr(0), 0);
        }
        return id;
    };
    const qint64 kept = insertCase(u"ОСТАЮЩИЙСЯ", 1);
    const qint64 id = insertCase(u"УДАЛЯЕМЫЙ", 2);
    ASSERT_GT(kept, 0);
    ASSERT_GT(id, 0);
    const auto drugIds = [](qint64 source) {
        std::vector<qint64> ids;
        // Reads every drug record attached to a case; an error gives an empty list.
        for (const RecsLS& l : client->FillMany(source).valueOr({}))
            ids.push_back(l.id());
        return ids;
    };
    const std::vector<qint64> itsDrugs = drugIds(id);
    ASSERT_EQ(itsDrugs.size(), 2u);
    // Reloads so the list holds the two cases added through the client.
    window->patientList()->LoadList();
    const int before = caseCount();
    const QStringList question{QStringLiteral("Удаление записи | Вы действительно хотите удалить выбранную запись?")};

    // Delete pressed once on the case's row, answered with `answer`. The
    // dialog takes the focus away as a real one does.
    const auto pressDelete = [&](ModalAnswer answer) {
        messages.shown.clear();
        messages.answers = {answer};
        ListTableModel* m = window->patientList()->listModel();
        // Selects the case's row when it is in the list; once it is gone the row stays as it was.
        const int row = m->findViewRow(m->columnOf("id"), std::to_string(id));
        if (row >= 0)
            window->patientList()->selectListRow(row);
        grid()->setFocus();
        QTest::keyClick(grid(), Qt::Key_Delete);
    };
    // Closing the question deletes nothing.
    pressDelete(ModalAnswer::Closed);
    EXPECT_EQ(messages.shown, question);
    EXPECT_EQ(caseCount(), before);
    EXPECT_EQ(drugIds(id), itsDrugs);

    // The register keeps the case: its drug records are back, under their IDs.
    store.refuseCaseRow = true;
    // The case row is refused, so the error follows the question, and the drug records come back
    // under their IDs.
    pressDelete(ModalAnswer::Confirmed);
    store.refuseCaseRow = false;
    EXPECT_EQ(messages.shown,
              question + QStringList{QStringLiteral("Ошибка! | Ошибка при удалении записи\nСервер отказал (код 403).")});
    EXPECT_EQ(caseCount(), before);
    EXPECT_EQ(drugIds(id), itsDrugs);

    pressDelete(ModalAnswer::Confirmed);
    // A confirmed Delete asks exactly once, and the case and both its drug records are gone.
    EXPECT_EQ(messages.shown, question); // one question for one key
    EXPECT_EQ(caseCount(), before - 1);
    Recs gone;
    EXPECT_FALSE(client->Retrieve(id, gone));
    EXPECT_TRUE(drugIds(id).empty());
    for (qint64 drug : itsDrugs) {
        RecsLS link;
        EXPECT_FALSE(client->Retrieve(drug, link)) << drug;
    }
    // Nothing else went: the neighbour and its drug record stay.
    Recs neighbour;
    EXPECT_TRUE(client->Retrieve(kept, neighbour));
    EXPECT_EQ(drugIds(kept).size(), 1u);
    // After a deletion the list is shown again with the grid focused.
    EXPECT_EQ(window->activePage(), window->patientList());
    EXPECT_TRUE(grid()->hasFocus());
    // The neighbour was added through the client, so it and its drug record are removed through
    // the client too.
    ASSERT_TRUE(client->Delete(tables::RecsLS, drugIds(kept).front()));
    ASSERT_TRUE(client->Delete(tables::Recs, kept));

    // An empty list disables "Удалить", and with it the key: no question.
    child<QComboBox>("cbbFilter")->setCurrentIndex(9); // dispensed: none here
    ASSERT_EQ(window->patientList()->listModel()->rowCount(), 0);
    EXPECT_FALSE(child<QPushButton>("btnDelProvizor")->isEnabled());
    pressDelete(ModalAnswer::Confirmed);
    EXPECT_TRUE(messages.shown.isEmpty());
    // Both added cases are gone: one deleted by the window, the other by the client.
    EXPECT_EQ(caseCount(), before - 2);
    // Nor one to open.
    QTest::keyClick(grid(), Qt::Key_Return);
    EXPECT_EQ(window->activePage(), window->patientList());
}

TEST_F(CaseEditorAgainstServer, ReturnToListReadsOnlyTheChangedCaseAndShowsWhatAFullLoadWould)
{
    // Each step changes the register through the window, then the list as
    // it came back is compared with a full load of the same year and filter.
    const auto expectAsFullLoad = [&](const char* step, int queries) {
        // Each query after a step must be a single-case read (by "r.id = ", with no ORDER BY), and
        // their number must match what the step needs.
        EXPECT_EQ(listSource.queries.size(), queries) << step;
        for (const QString& q : listSource.queries)
            EXPECT_TRUE(q.contains(QStringLiteral("r.id = ")) && !q.contains(QStringLiteral("ORDER BY")))
                << step << ": " << q.toStdString();
        const QStringList back = listShown();
        // A full reload of the same year and filter must show exactly the list the return
        // produced.
        window->patientList()->LoadList();
        EXPECT_EQ(back, listShown()) << step;
        listSource.queries.clear();
    };
    const auto addDrug = [&](qint64 caseId) {
        RecsLS link;
        link.setDateNazn(day(2018, 4, 2));
        link.setCount(1);
        // Adds a prescription through the editor's drug store, as the prescription page does.
        ASSERT_GT(window->editor()->drugs()->addRecord(caseId, 1, link).valueOr(0), 0);
    };
    listSource.queries.clear();

    openRow(2);
    cancel();
    // A case only looked at changes nothing, so returning reads nothing.
    expectAsFullLoad("a case looked at and left", 0);

    QTest::keyClick(grid(), Qt::Key_Insert);
    fillValidCase();
    saveClick();
    ASSERT_EQ(window->activePage(), window->patientList());
    const qint64 added = *window->patientList()->currentRowId();
    // A new case saved makes one single-case read, to fetch its row.
    expectAsFullLoad("a new case saved", 1);

    // Its first prescription colours its row.
    openRow(added);
    addDrug(added);
    cancel();
    expectAsFullLoad("a prescription added", 1);

    // Under "Не назначена схема лечения" a prescription takes the case out.
    child<QComboBox>("cbbFilter")->setCurrentIndex(8);
    listSource.queries.clear();
    window->patientList()->selectListRow(0);
    openRow(2);
    addDrug(2);
    cancel();
    expectAsFullLoad("a case leaving the filter", 1);
    // Case 2 now has a prescription, so it leaves this filter and its row is dropped.
    ASSERT_EQ(window->patientList()->listModel()->caseTableRow(2), -1);

    // A deletion drops the row and reads nothing.
    child<QComboBox>("cbbFilter")->setCurrentIndex(0);
    listSource.queries.clear();
    ListTableModel* m = window->patientList()->listModel();
    window->patientList()->selectListRow(m->findViewRow(m->columnOf("id"), std::to_string(added)));
    messages.answers = {ModalAnswer::Confirmed};
    // Deletion drops the row locally, without any query.
    QTest::keyClick(grid(), Qt::Key_Delete);
    ASSERT_EQ(m->caseTableRow(added), -1);
    expectAsFullLoad("a case deleted", 0);

    // Case 2's drug records are removed and its last-prescription date cleared, returning it to
    // the state the suite started with.
    for (const RecsLS& l : client->FillMany(2).valueOr({}))
        ASSERT_TRUE(client->Delete(tables::RecsLS, l.id()));
    Recs two;
    ASSERT_TRUE(client->Retrieve(2, two));
    two.setDateLSLastNazn(DateValue());
    ASSERT_TRUE(client->Update(two));
}

TEST_F(CaseEditorAgainstServer, LeavingATypedNewCaseAsksFirst)
{
    // Esc and "Отмена" alike: nothing typed leaves without a word; a typed
    // case asks, stays when not confirmed, and goes unsaved when confirmed.
    const std::function<void()> leaveBy[] = {
        [this] { cancel(); },
        [this] { QTest::mouseClick(child<QPushButton>("btnClose"), Qt::LeftButton); },
    };
    const QStringList question{QStringLiteral("Отмена ввода | Удалить введённые данные без сохранения?")};
    const int before = caseCount();
    for (const auto& leave : leaveBy) {
        messages.shown.clear();
        QTest::keyClick(grid(), Qt::Key_Insert);
        // A new case with nothing typed leaves without a question.
        leave();
        EXPECT_TRUE(messages.shown.isEmpty());
        ASSERT_EQ(window->activePage(), window->patientList());

        QTest::keyClick(grid(), Qt::Key_Insert);
        typeInto(combo("cbbFam"), QStringLiteral("НОВИКОВА"));
        // Closing the question keeps the editor and what was typed.
        messages.answers = {ModalAnswer::Closed};
        leave();
        EXPECT_EQ(messages.shown, question);
        EXPECT_EQ(window->activePage()->objectName(), QStringLiteral("tsDataPat"));
        EXPECT_EQ(combo("cbbFam")->currentText(), QStringLiteral("НОВИКОВА"));

        messages.shown.clear();
        messages.answers = {ModalAnswer::Confirmed};
        // Confirming leaves without saving: the case count is unchanged.
        leave();
        EXPECT_EQ(messages.shown, question); // once per key or click
        EXPECT_EQ(window->activePage(), window->patientList());
        EXPECT_EQ(caseCount(), before);
    }
    // An opened case has nothing to lose.
    messages.shown.clear();
    // An opened case leaves without a question.
    openRow(2);
    cancel();
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_EQ(window->activePage(), window->patientList());
}

TEST_F(CaseEditorAgainstServer, DateTypedAndNotLeftCountsOnSave)
{
    // The focus stays in the date edit; Save is clicked, or Enter pressed.
    const std::function<void()> saveBy[] = {
        [this] { saveClick(); },
        [this] { QTest::keyClick(date("dedtObslFLG"), Qt::Key_Return); },
    };
    for (const auto& save : saveBy) {
        QTest::keyClick(grid(), Qt::Key_Insert);
        fillValidCase();
        window->activatePage(PageSlot::Referral);
        DateEdit* flg = date("dedtObslFLG");
        // The date is cleared first, so only the text typed can give it a value.
        flg->setValue(DateValue());
        flg->setFocus();
        type(flg, flg->textFor(day(2018, 3, 25)));
        // The focus is still in the date edit, so the typed text has not been committed by leaving
        // it.
        ASSERT_TRUE(flg->hasFocus());
        const int before = caseCount();
        save();
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(caseCount(), before + 1);
        const qint64 id = *window->patientList()->currentRowId();
        Recs r;
        ASSERT_TRUE(client->Retrieve(id, r));
        EXPECT_EQ(r.obslFLG(), day(2018, 3, 25));
        ASSERT_TRUE(client->Delete(tables::Recs, id));
        // Reloads after deleting through the client, so the next round does not see the deleted
        // row.
        window->patientList()->LoadList();
    }
}

TEST_F(CaseEditorAgainstServer, CtrlTabVisitsOnlyTheTabsShown)
{
    // Case 1: attended and ended; case 2: neither (its result page is
    // hidden but editable, the dispensing page hidden and read-only).
    const struct {
        qint64 id;
        std::vector<PageSlot> shown; // in tab order
    } cases[] = {
        {1, {PageSlot::Patient, PageSlot::Referral, PageSlot::Dispensary, PageSlot::Result, PageSlot::Prescription}},
        {2, {PageSlot::Patient, PageSlot::Referral, PageSlot::Prescription}},
    };
    for (const auto& c : cases) {
        openRow(c.id);
        ASSERT_EQ(window->activePage(), window->page(PageSlot::Prescription));
        for (bool back : {false, true}) {
            std::vector<PageSlot> visited;
            for (std::size_t k = 0; k < c.shown.size(); ++k) {
                QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
                QTest::keyClick(focus, back ? Qt::Key_Backtab : Qt::Key_Tab,
                                back ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
                // Finds the slot whose page is now active and records it.
                for (const PageSlotRow& row : pageSlots()) {
                    if (window->activePage() == window->page(row.slot))
                        visited.push_back(row.slot);
                }
            }
            // Round the shown tabs from the prescriptions, each once.
            std::vector<PageSlot> expected;
            // Position of the prescription page, where each round starts, in the list of shown
            // tabs.
            const auto start = std::find(c.shown.begin(), c.shown.end(), PageSlot::Prescription) - c.shown.begin();
            const auto n = std::ptrdiff_t(c.shown.size());
            for (std::ptrdiff_t k = 1; k <= n; ++k)
                expected.push_back(c.shown[std::size_t(((start + (back ? -k : k)) % n + n) % n)]);
            EXPECT_EQ(visited, expected) << c.id << (back ? " backwards" : " forwards");
        }
        cancel();
    }
}

TEST_F(CaseEditorAgainstServer, TabReachesTheTitleBarButtons)
{
    QTest::keyClick(grid(), Qt::Key_Insert);
    combo("cbbFam")->setFocus();
    QStringList reached;
    // Tabs on until the close button is reached, or at most 60 times.
    for (int k = 0; k < 60 && !reached.contains(QStringLiteral("btnClose")); ++k) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr);
        // Every control reached by Tab must be visible.
        ASSERT_TRUE(f->isVisible()) << f->objectName().toStdString();
        reached << f->objectName();
    }
    EXPECT_TRUE(reached.contains(QStringLiteral("btnSave"))) << reached.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(reached.contains(QStringLiteral("btnClose"))) << reached.join(QLatin1Char(' ')).toStdString();
    // Space on "Сохранить" saves (here: refuses the empty case).
    child<QPushButton>("btnSave")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(child<QPushButton>("btnSave"), Qt::Key_Space);
    EXPECT_EQ(messages.shown, QStringList{QStringLiteral("Внимание | ") + kAllFields});
}

TEST_F(CaseEditorAgainstServer, DiagnosisLookupAnswersEachKey)
{
    openRow(2);
    CaseEditor* editor = window->editor();
    // Case 2 has no dispensary data, so its dispensary page is turned on for typing before the
    // lookup is tried on it.
    editor->SetPagesState({PageSlot::Dispensary}, true, true);
    window->activatePage(PageSlot::Dispensary);
    LineEdit* code = edit("edtDSOkon");
    QLabel* label = child<QLabel>("lblDSOkonInfo");
    QWidget* panel = child("pnlNapravStad");
    const auto shown = [&] { return panel->isVisibleTo(window->page(PageSlot::Dispensary)); };
    code->setFocus();
    const struct {
        QChar key;
        const char16_t* text;
        bool known;
    } keys[] = {{u'c', u"C", false}, {u'5', u"C5", false}, {u'0', u"C50", false}, {u'-', u"C50.", false},
                {u'9', u"C50.9", true}};
    for (const auto& k : keys) {
        type(code, QString(k.key));
        EXPECT_EQ(code->text(), QString::fromUtf16(k.text));
        EXPECT_TRUE(shown()) << code->text().toStdString();
        // A known code gives the field a tag of 0 or more.
        EXPECT_EQ(controlTag(code) >= 0, k.known) << code->text().toStdString();
        EXPECT_EQ(label->text(), k.known ? QStringLiteral("Молочной железы неуточненной части")
                                         : QStringLiteral("Данного диагноза не существует"));
        EXPECT_EQ(frameColourOf(code), k.known ? kValidFrameColour : kInvalidFrameColour);
    }
    code->selectAll();
    // An emptied field hides the panel.
    QTest::keyClick(code, Qt::Key_Backspace);
    EXPECT_FALSE(shown());
    type(code, QStringLiteral("D05"));
    EXPECT_FALSE(shown());
    // D05 is known but is not a C code, so the panel stays hidden.
    EXPECT_EQ(label->text(), QStringLiteral("Карцинома in situ молочной железы"));
    code->selectAll();
    type(code, QStringLiteral("С")); // Cyrillic
    // The Cyrillic letter is kept as typed and is not read as a C code.
    EXPECT_EQ(code->text(), QStringLiteral("С"));
    EXPECT_FALSE(shown());
}

TEST_F(CaseEditorAgainstServer, SuggestionsCompleteInPlace)
{
    QTest::keyClick(grid(), Qt::Key_Insert);
    QLineEdit* fam = combo("cbbFam")->lineEdit();
    typeInto(combo("cbbFam"), QStringLiteral("ор"));
    // "ор" is completed to the surname ОРЛОВА from case 1, with the completed part selected.
    EXPECT_EQ(fam->text(), QStringLiteral("ОРЛОВА"));
    EXPECT_EQ(fam->selectedText(), QStringLiteral("ЛОВА")); // typing on replaces it
    type(fam, QStringLiteral("е"));
    // The typed key replaces the selected completion.
    EXPECT_EQ(fam->text(), QStringLiteral("ОРЕ"));
    // The next field takes the next keys.
    typeInto(combo("cbbIm"), QStringLiteral("ИРИНА"));
    EXPECT_EQ(combo("cbbIm")->currentText(), QStringLiteral("ИРИНА"));
    // Typing in the next field leaves the surname as it was.
    EXPECT_EQ(fam->text(), QStringLiteral("ОРЕ"));
}

TEST_F(CaseEditorAgainstServer, CodeFieldsTypeInTheEnglishLayout)
{
    QTest::keyClick(grid(), Qt::Key_Insert);
    window->activatePage(PageSlot::Referral);
    edit("edtDSPred")->setFocus();
    ASSERT_FALSE(layouts.isEmpty());
    // Focus on the code field asks for layout 1033.
    EXPECT_EQ(layouts.last(), 1033);
    date("dedtDateMO")->setFocus();
    // Leaving it for a date field asks for 1049.
    EXPECT_EQ(layouts.last(), 1049);
}

TEST_F(CaseEditorAgainstServer, InformationAndDoctorsPages)
{
    auto* info = child<QTextEdit>("mInfo");
    info->setPlainText(QStringLiteral("прежний текст"));
    window->RunCommand(Command::PatientInfo);
    EXPECT_EQ(window->activePage()->objectName(), QStringLiteral("tsInfo"));
    EXPECT_TRUE(window->isTabVisible(PageSlot::List));
    // Opening the information page clears any earlier text.
    EXPECT_TRUE(info->toPlainText().isEmpty());
    cancel();

    // The doctors page is laid out but inert: its buttons only record their command.
    window->RunCommand(Command::Doctors);
    ASSERT_EQ(window->activePage()->objectName(), QStringLiteral("tsHelper"));
    for (const char* name : {"dgVrach", "cbbVrachFam", "cbbVrachIm", "cbbVrachOt", "cbbVrachSpec"})
        child(name);
    QTest::mouseClick(child<QPushButton>("btnAddVrach"), Qt::LeftButton);
    // The add button only records its command and stays on the page.
    EXPECT_EQ(window->CurrentCommand(), Command::RecordOnly);
    EXPECT_EQ(window->activePage()->objectName(), QStringLiteral("tsHelper"));
}

TEST(DefaultPeriod, FromTheFirstOfJanuaryToNow)
{
    DateEdit begin, end;
    // The clock reads 6 May 2018 plus 0.75 of a day, 18:00.
    const DateValue now(day(2018, 5, 6).days() + 0.75);
    SetDefaultPeriod(&begin, &end, now);
    // The period begins on the first of January of the clock's year, at the start of that day.
    EXPECT_EQ(begin.value(), day(2018, 1, 1));
    // The end takes the clock's full value, time of day included.
    EXPECT_EQ(end.value(), now);
}

} // namespace
} // namespace kantira::ui
