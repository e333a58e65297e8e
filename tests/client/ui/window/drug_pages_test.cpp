// The drug pages of an opened case in the main window against a real
// register server, as a pharmacist (no organisation of its own) uses them:
// setting them up, adding, editing and deleting prescriptions with the
// buttons and keys, the row colours, the lookups and the checks. What is
// stored is read back with the server's own SQL through the administrator.
#include "client/model/case_store.h"
#include "client/model/diagnose.h"
#include "client/model/ls.h"
#include "client/model/ls_doz.h"
#include "client/model/mo.h"
#include "client/model/recs.h"
#include "client/model/recs_ls.h"
#include "client/model/register_client.h"
#include "client/ui/common/combo_box.h"
#include "client/ui/common/date_edit.h"
#include "client/ui/common/frame_colours.h"
#include "client/ui/common/grouped_button.h"
#include "client/ui/common/memo.h"
#include "client/input/date_value.h"
#include "client/ui/case/case_editor.h"
#include "client/ui/case/drug_page.h"
#include "client/ui/shell_contract/editor_controls.h"
#include "client/ui/list/list_page.h"
#include "client/ui/list/list_table_model.h"
#include "client/ui/shell/main_window.h"
#include "client/ui/shell/register_services.h"
#include "support/test_server.h"
#include "window_fixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace kantira::ui {
namespace {

// Builds a DateValue from a calendar day, so the fixture and the expectations use the same
// representation.
DateValue day(int y, int m, int d) { return DateValue::fromDate(QDate(y, m, d)); }

// Answers the window's modal dialogs without showing them. Each call records "title | text" in
// order and returns the next scripted answer.
struct ScriptedMessages : ModalMessages {
    QList<ModalAnswer> answers;
    QStringList shown;
    // The message kind is dropped, so tests can compare only the title and the text.
    ModalAnswer ShowModalForm(MessageKind, const QString& title, const QString& text) override
    {
        shown << title + QStringLiteral(" | ") + text;
        // takeFirst uses up one answer per dialog. Once the queue is empty every dialog is
        // answered Closed, so a confirmation a test did not script counts as declined.
        return answers.isEmpty() ? ModalAnswer::Closed : answers.takeFirst();
    }
};

// Builds a register through the administrator: one MO, one diagnosis, two drugs with two doses
// each, and two cases, the second with one dispensing. It then logs in a second account and opens
// the main window on that session. Both clients share one RegisterModel.
class DrugPages : public ::testing::Test {
protected:
    test::TestServer server;
    RegisterModel model;
    std::unique_ptr<RegisterClient> client;     // the administrator: fixture and checks
    std::unique_ptr<RegisterClient> pharmacist; // the window's session
    // Filled in order by the drug loop: the first drug added goes to drugA and the second to
    // drugB.
    qint64 drugA = 0, drugB = 0;
    // plainCase starts with no drug records. dispensedCase gets the single dispensing stored at
    // the end of SetUp.
    qint64 plainCase = 0, dispensedCase = 0;

    void SetUp() override
    {
        client = std::make_unique<RegisterClient>(QStringLiteral("127.0.0.1"), QString::number(server.port()), model);
        // The timestamp is synchronised before logging in. An ASSERT failure here ends SetUp, so
        // no later step runs against an unsynchronised client.
        ASSERT_TRUE(client->ServerTimestampSynchronize());
        ASSERT_TRUE(client->SetUser(QStringLiteral("Admin"), QString::fromStdString(server.adminPassword())));
        MO mo;
        mo.setName(QStringLiteral("ГБ №1"));
        ASSERT_TRUE(client->Add(mo));
        Diagnose diagnose;
        diagnose.setCode(QStringLiteral("C50.9"));
        // A failed add gives 0 rather than stopping, so the cases would then point at diagnosis 0.
        const qint64 diagnosis = client->Add(diagnose).valueOr(0);
        // Each pair is a drug name and its form. The form also prefixes every dose text.
        const std::pair<const char16_t*, const char16_t*> drugs[] = {{u"АНАСТРОЗОЛ", u"ТАБ"}, {u"ТАМОКСИФЕН", u"КАПС"}};
        for (const auto& [name, form] : drugs) {
            LS ls;
            ls.setName(QString::fromUtf16(name));
            ls.setForm(QString::fromUtf16(form));
            (drugA ? drugB : drugA) = client->Add(ls).valueOr(0);
            // Two doses per drug give the texts "ТАБ 1 МГ" and "ТАБ 20 МГ" for the first drug and
            // "КАПС 1 МГ" and "КАПС 20 МГ" for the second. The dose combo therefore holds two
            // entries.
            for (const char* doz : {"1 МГ", "20 МГ"}) {
                LSDoz d;
                d.setForm(QString::fromUtf16(form));
                // The form, a space and the amount: "ТАБ" and "1 МГ" become "ТАБ 1 МГ", the exact
                // text the tests look up with findText.
                d.setDoz(QString::fromUtf16(form) + QLatin1Char(' ') + QString::fromUtf8(doz));
                ASSERT_TRUE(client->Add(d));
            }
        }
        // Uses the same fill-the-empty-one trick as the drugs: ОРЛОВА becomes plainCase and БЕЛОВА
        // becomes dispensedCase.
        for (const char16_t* fam : {u"ОРЛОВА", u"БЕЛОВА"}) {
            Recs r;
            r.setFam(QString::fromUtf16(fam));
            r.setMO(1);
            r.setDSPred(diagnosis);
            r.setDateMO(day(2018, 3, 1));
            (plainCase ? dispensedCase : plainCase) = client->Add(r).valueOr(0);
        }
        // A dispensing is stored with an empty prescription date.
        RecsLS v;
        v.setDateVipis(day(2025, 2, 3));
        // The count 2, this dose and this date are what the dispensing panel is expected to show
        // when the case opens.
        v.setCount(2);
        v.setDoz(QStringLiteral("КАПС 20 МГ"));
        // ManyAdd links the record to the case and the drug. Only a positive id counts as stored.
        ASSERT_GT(client->ManyAdd(dispensedCase, drugB, v).valueOr(0), 0);

        // A second account for the window's session. Setup and the SQL checks stay on the
        // administrator client.
        server.addUser("PROV1", "pw1", "User", 4, 0);
        pharmacist = std::make_unique<RegisterClient>(QStringLiteral("127.0.0.1"), QString::number(server.port()), model);
        ASSERT_TRUE(pharmacist->ServerTimestampSynchronize());
        ASSERT_TRUE(pharmacist->SetUser(QStringLiteral("PROV1"), QStringLiteral("pw1")));

        // The test-support services are reused, with the case store and the dialogs replaced.
        // Saves then go through the pharmacist's session, and every message lands in messages.
        MainWindowServices s = test::windowServices(listSource, reportingYear, errorReporter);
        s.cases = &store;
        s.messages = &messages;
        window = std::make_unique<MainWindow>(std::move(s));
        // ASSERT_NO_FATAL_FAILURE carries a failed assertion inside showMainWindow out of SetUp.
        ASSERT_NO_FATAL_FAILURE(test::showMainWindow(*window));
    }

    // Looks the page up by object name, then the widget inside it. A missing widget is reported
    // with page/name, but nullptr is still returned to the caller.
    template <class T = QWidget>
    T* child(const char* page, const char* name) const
    {
        QWidget* p = window->findChild<QWidget*>(QLatin1String(page));
        T* found = p ? p->findChild<T*>(QLatin1String(name)) : nullptr;
        EXPECT_NE(found, nullptr) << page << "/" << name;
        return found;
    }
    template <class T = QWidget>
    T* nazn(const char* name) const { return child<T>("tsDataNazn", name); }
    QTableView* naznGrid() const { return nazn<QTableView>("dgLSNaznach"); }
    // The cast relies on the grid's model being the window's ListTableModel.
    ListTableModel* naznModel() const { return static_cast<ListTableModel*>(naznGrid()->model()); }

    // Opens a case the way a user does: select its row in the patient list by id, then press
    // Return on the list. The prescription page must end up active.
    void openCase(qint64 id)
    {
        ListTableModel* m = window->patientList()->listModel();
        // findViewRow gives a negative row when the id is not listed. The ASSERT then returns from
        // this helper only.
        const int row = m->findViewRow(m->columnOf("id"), std::to_string(id));
        ASSERT_GE(row, 0) << id;
        window->patientList()->selectListRow(row);
        QTableView* list = window->findChild<QTableView*>(QStringLiteral("dgList"));
        // The list needs focus, or the Return key would go to another widget.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
        ASSERT_EQ(window->activePage()->objectName(), QStringLiteral("tsDataNazn"));
    }
    void click(const char* button) { QTest::mouseClick(nazn<QPushButton>(button), Qt::LeftButton); }
    void clickRow(int row)
    {
        QTableView* g = naznGrid();
        // Clicks the centre of the row's column-1 cell. visualRect is in viewport coordinates, so
        // the click targets the viewport, not the view.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(naznModel()->index(row, 1)).center());
    }
    // Everything a prescription needs, typed into the panel.
    void fillPrescription(const QString& drug, const QString& dose, DateValue date, int count)
    {
        ComboBox* ls = nazn<ComboBox>("cbbLSNaznachLS");
        // findText gives -1 for an unknown text, which leaves the combo with no selection.
        ls->setCurrentIndex(ls->findText(drug));
        ComboBox* doz = nazn<ComboBox>("cbbLSNaznachLSDoz");
        // The dose combo is filled from the chosen drug, so the drug must be set first.
        doz->setCurrentIndex(doz->findText(dose));
        nazn<DateEdit>("dedtLSNaznachDateNazn")->setValue(date);
        // The count buttons are named by number: a count of 3 clicks btnLSNaznachLSKol3.
        QTest::mouseClick(nazn<GroupedButton>(("btnLSNaznachLSKol" + std::to_string(count)).c_str()), Qt::LeftButton);
    }
    QString cell(int row, int col) const { return naznModel()->displayText(row, col); }
    QString sql(const QString& q) const
    {
        const auto t = client->ExecuteList(q);
        if (!t || t->rowCount() < 1)
            return QStringLiteral("<none>");
        return QString::fromUtf8(t->text(1, 0).data(), qsizetype(t->text(1, 0).size()));
    }
    QString lastNazn(qint64 caseId) const
    {
        // The summary date as yyyy-mm-dd. ifnull turns a null into '', which compares equal to
        // QString() once every prescription is gone.
        return sql(QStringLiteral("select ifnull(Date(DateLSLastNazn),'') from Recs where ID = %1").arg(caseId));
    }
    // Returns the first checked count button from 1 to 5, or 0 when none is checked. After a fill
    // with count 3, for example, it returns 3.
    int shownCount() const
    {
        for (int n = 1; n <= 5; ++n)
            if (nazn<GroupedButton>(("btnLSNaznachLSKol" + std::to_string(n)).c_str())->isChecked())
                return n;
        return 0;
    }

    // Loads on the test's thread: each step sees the list it asked for.
    RegisterListSource listSource{[this] { return pharmacist.get(); }, RegisterListSource::Reads::CallerThreadOnly};
    // Builds the option store from the pharmacist's session on each call.
    OptionReportingYear reportingYear{[this] { return OptionStore(*pharmacist, 0); }};
    // Reported errors are discarded.
    FunctionErrorReporter errorReporter{[](const QString&, const QString&) {}};
    ScriptedMessages messages;
    // A pharmacist's CurrentMO is 0.
    CaseStore store{[this] { return pharmacist.get(); }, [] { return qint64(0); }};
    // Declared last, so the window is destroyed before the store, the messages and the sources it
    // was given.
    std::unique_ptr<MainWindow> window;
};

// Opening a case without drug records shows only the prescription page, with an empty grid and
// edit and delete off. A case with a dispensing also shows the dispensing page, read-only and
// loaded with its record.
TEST_F(DrugPages, OpeningACaseSetsUpBothPages)
{
    openCase(plainCase);
    EXPECT_TRUE(window->isTabVisible(PageSlot::Prescription));
    EXPECT_FALSE(window->isTabVisible(PageSlot::Dispensing)) << "no dispensing";
    EXPECT_EQ(naznModel()->rowCount(), 0);
    EXPECT_FALSE(nazn("btnEdit")->isEnabled());
    EXPECT_FALSE(nazn("btnDel")->isEnabled());
    const QStringList titles{"№", "Дата назначения", "Дата отмены", "Препарат", "Дозировка", "Количество"};
    for (int c = 0; c < titles.size(); ++c)
        EXPECT_EQ(naznModel()->headerData(c, Qt::Horizontal).toString(), titles[c]);
    EXPECT_EQ(frameColourOf(nazn("cbbLSNaznachLS")), kNeutralFrameColour);
    // Closes the case, so the next openCase starts again from the patient list.
    window->ClientCancelClick();

    openCase(dispensedCase);
    EXPECT_TRUE(window->isTabVisible(PageSlot::Dispensing));
    QWidget* vipis = window->findChild<QWidget*>(QStringLiteral("tsDataVipis"));
    auto* grid = vipis->findChild<QTableView*>(QStringLiteral("dgLSVipis"));
    ASSERT_EQ(grid->model()->rowCount(), 1);
    // Column 1 holds the dispensing date in dd.MM.yyyy form.
    EXPECT_EQ(grid->model()->data(grid->model()->index(0, 1)).toString(), QStringLiteral("03.02.2025"));
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Дата выписки"));
    // Read-only: the list browses, the panel is off and the buttons hidden;
    // the last record is shown.
    EXPECT_TRUE(grid->isEnabled());
    EXPECT_FALSE(vipis->findChild<QWidget*>(QStringLiteral("pnlLSVipis"))->isEnabled());
    EXPECT_FALSE(vipis->findChild<QWidget*>(QStringLiteral("frLSVipis"))->isVisibleTo(vipis));
    // The stored count 2 shows as the second count button checked.
    EXPECT_TRUE(vipis->findChild<GroupedButton*>(QStringLiteral("btnLSVipisLSKol2"))->isChecked());
    EXPECT_EQ(vipis->findChild<ComboBox*>(QStringLiteral("cbbLSVipisLSDoz"))->currentText(), QStringLiteral("КАПС 20 МГ"));
    EXPECT_EQ(vipis->findChild<DateEdit*>(QStringLiteral("dedtLSVipisDate"))->value(), day(2025, 2, 3));
}

// Recs.DateLSLastNazn must always follow the latest prescription date, through adds, edits and
// deletes.
TEST_F(DrugPages, AddEditAndDeleteKeepTheSummaryDateOnTheLatest)
{
    openCase(plainCase);
    fillPrescription(QStringLiteral("АНАСТРОЗОЛ"), QStringLiteral("ТАБ 1 МГ"), day(2025, 6, 10), 3);
    click("btnAdd");
    // The new row's columns are: 1 the start date, 3 the drug, 4 the dose, 5 the count.
    ASSERT_EQ(naznModel()->rowCount(), 1);
    EXPECT_EQ(cell(0, 1), QStringLiteral("10.06.2025"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("АНАСТРОЗОЛ"));
    EXPECT_EQ(cell(0, 4), QStringLiteral("ТАБ 1 МГ"));
    EXPECT_EQ(cell(0, 5), QStringLiteral("3"));
    // Adding already updates the case's summary date on the server.
    EXPECT_EQ(lastNazn(plainCase), QStringLiteral("2025-06-10"));
    EXPECT_TRUE(nazn("btnEdit")->isEnabled());
    // Back on the list the case shows its prescription date.
    window->ClientCancelClick();
    {
        // The patient list reloads after the cancel and shows the same date in dd.MM.yyyy form.
        ListTableModel* list = window->patientList()->listModel();
        const int row = list->findViewRow(list->columnOf("id"), std::to_string(plainCase));
        ASSERT_GE(row, 0);
        EXPECT_EQ(list->displayText(row, list->columnOf("DateLSLastNazn")), QStringLiteral("10.06.2025"));
    }
    openCase(plainCase);
    EXPECT_EQ(shownCount(), 3) << "the last prescription is shown again";

    // An older prescription entered later does not move the date back.
    fillPrescription(QStringLiteral("ТАМОКСИФЕН"), QStringLiteral("КАПС 20 МГ"), day(2025, 1, 5), 5);
    click("btnAdd");
    ASSERT_EQ(naznModel()->rowCount(), 2);
    // The later of 2025-06-10 and 2025-01-05 stays 2025-06-10.
    EXPECT_EQ(lastNazn(plainCase), QStringLiteral("2025-06-10"));

    // The newest one's date edited back.
    clickRow(0);
    EXPECT_EQ(shownCount(), 3);
    EXPECT_EQ(nazn<ComboBox>("cbbLSNaznachLSDoz")->currentText(), QStringLiteral("ТАБ 1 МГ"));
    nazn<DateEdit>("dedtLSNaznachDateNazn")->setValue(day(2024, 12, 1));
    click("btnEdit");
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'\n').toStdString();
    EXPECT_EQ(cell(0, 1), QStringLiteral("01.12.2024"));
    EXPECT_EQ(cell(0, 5), QStringLiteral("3"));
    EXPECT_EQ(naznGrid()->currentIndex().row(), 0) << "the edited row stays selected";
    // The dates are now 2024-12-01 and 2025-01-05, so the latest becomes 2025-01-05.
    EXPECT_EQ(lastNazn(plainCase), QStringLiteral("2025-01-05"));

    // Deleting the bottom row selects the new bottom row.
    clickRow(1);
    // One Confirmed answer is used up by the delete's confirmation.
    messages.answers = {ModalAnswer::Confirmed};
    click("btnDel");
    ASSERT_EQ(naznModel()->rowCount(), 1);
    EXPECT_EQ(naznGrid()->currentIndex().row(), 0);
    EXPECT_EQ(shownCount(), 3);
    // Only the edited record is left, so the summary falls to its 2024-12-01.
    EXPECT_EQ(lastNazn(plainCase), QStringLiteral("2024-12-01"));

    // Declining changes nothing; the last one gone empties the date.
    messages.answers = {ModalAnswer::Closed};
    click("btnDel");
    EXPECT_EQ(naznModel()->rowCount(), 1);
    messages.answers = {ModalAnswer::Confirmed};
    click("btnDel");
    EXPECT_EQ(naznModel()->rowCount(), 0);
    // No prescription is left, so ifnull gives an empty string.
    EXPECT_EQ(lastNazn(plainCase), QString());
    EXPECT_FALSE(nazn("btnDel")->isEnabled());
}

// Two records differ only in count and cancel date. The cancelled one's drug cell is red, in a
// different shade depending on whether its row is current. An edit writes only the row that was
// loaded, not its twin.
TEST_F(DrugPages, CancelledPrescriptionIsRedAndTwinsAreEachThemselves)
{
    // Two records of the same drug and dates, the second one cancelled.
    for (int count : {2, 4}) {
        RecsLS r;
        r.setDateNazn(day(2025, 3, 1));
        // Only the count-4 record gets a cancel date.
        r.setDateOkon(count == 4 ? day(2025, 4, 1) : DateValue());
        r.setCount(count);
        r.setDoz(QStringLiteral("ТАБ 1 МГ"));
        ASSERT_GT(client->ManyAdd(plainCase, drugA, r).valueOr(0), 0);
    }
    openCase(plainCase);
    ASSERT_EQ(naznModel()->rowCount(), 2);
    EXPECT_EQ(naznGrid()->currentIndex().row(), 1) << "the last row is shown";
    EXPECT_EQ(shownCount(), 4);
    // The current cancelled row gets the darker red, (200, 50, 50).
    EXPECT_EQ(naznModel()->data(naznModel()->index(1, 3), Qt::BackgroundRole).value<QColor>(), QColor(200, 50, 50));
    EXPECT_FALSE(naznModel()->data(naznModel()->index(0, 3), Qt::BackgroundRole).isValid());
    clickRow(0);
    EXPECT_EQ(shownCount(), 2);
    // With row 0 current, the cancelled row shows the lighter red, (250, 100, 100).
    EXPECT_EQ(naznModel()->data(naznModel()->index(1, 3), Qt::BackgroundRole).value<QColor>(), QColor(250, 100, 100));

    clickRow(1);
    EXPECT_EQ(shownCount(), 4);
    nazn<Memo>("mLSNaznachComm")->setText(QStringLiteral("ВТОРАЯ"));
    click("btnEdit");
    // Ordered by ID, the first record keeps its empty comment and only the count-4 one carries the
    // text.
    const QString comments = sql(QStringLiteral("select group_concat(Count || ':' || Comment, ',') from (select * from "
                                                "RecsLS where Source = %1 order by ID)")
                                     .arg(plainCase));
    EXPECT_EQ(comments, QStringLiteral("2:,4:ВТОРАЯ"));
}

// Each row of the table fills the panel and presses Add. An invalid row must warn once, add
// nothing, and give the named control the invalid frame and focus. A valid row must add one record
// without a message.
TEST_F(DrugPages, ChecksBeforeAnythingIsSent)
{
    openCase(plainCase);
    const DateValue today = DateValue::fromDate(QDate::currentDate());
    const DateValue march1 = day(2025, 3, 1);
    // red names the control expected to be marked. A cancel time of march1 plus 0.5 days is later
    // the same day and is accepted.
    const struct {
        const char* what;
        bool drug, dose;
        DateValue start, cancelled;
        const char* red; // nullptr: the prescription is valid
    } cases[] = {
        {"no drug", false, false, march1, {}, "cbbLSNaznachLS"},
        {"no dose", true, false, march1, {}, "cbbLSNaznachLSDoz"},
        {"no prescription date", true, true, {}, {}, "dedtLSNaznachDateNazn"},
        {"prescribed after today", true, true, today.addDays(1), {}, "dedtLSNaznachDateNazn"},
        {"cancelled before the start", true, true, march1, march1.addDays(-1), "dedtLSNaznachDateOkon"},
        {"undated, cancelled", true, true, {}, march1, "dedtLSNaznachDateNazn"},
        {"prescribed today", true, true, today, {}, nullptr},
        {"cancelled the day it started", true, true, march1, DateValue(march1.days() + 0.5), nullptr},
        {"cancelled later", true, true, march1, day(2025, 4, 1), nullptr},
    };
    for (const auto& c : cases) {
        // Clears the panel between cases, so nothing set by one case carries into the next.
        click("btnClear");
        ComboBox* ls = nazn<ComboBox>("cbbLSNaznachLS");
        if (c.drug)
            ls->setCurrentIndex(ls->findText(QStringLiteral("АНАСТРОЗОЛ")));
        if (c.dose)
            nazn<ComboBox>("cbbLSNaznachLSDoz")->setCurrentIndex(0);
        nazn<DateEdit>("dedtLSNaznachDateNazn")->setValue(c.start);
        nazn<DateEdit>("dedtLSNaznachDateOkon")->setValue(c.cancelled);
        messages.shown.clear();
        // The row count before Add shows whether Add appended anything.
        const int rows = naznModel()->rowCount();
        click("btnAdd");
        if (!c.red) {
            EXPECT_TRUE(messages.shown.isEmpty()) << c.what;
            EXPECT_EQ(naznModel()->rowCount(), rows + 1) << c.what;
            continue;
        }
        // One general warning, whichever control failed.
        EXPECT_EQ(messages.shown, QStringList{QStringLiteral("Внимание | Все поля должны быть верно заполнены")})
            << c.what;
        EXPECT_EQ(frameColourOf(nazn(c.red)), kInvalidFrameColour) << c.what;
        EXPECT_EQ(naznModel()->rowCount(), rows) << c.what;
        // Focus goes to the control that failed.
        EXPECT_TRUE(nazn(c.red)->hasFocus()) << c.what;
    }
    // Nothing undated reached the register, so the case is on the lists.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from RecsLS where Source = %1 and ifnull(DateNazn, '') = ''")
                      .arg(plainCase)),
              QStringLiteral("0"));
    // The three valid rows start today, march1 and march1, so the latest, today, is the summary
    // date.
    EXPECT_EQ(lastNazn(plainCase), QDate::currentDate().toString(Qt::ISODate));

    // The dispensing page asks for everything, a date not after today.
    DrugPage* vipis = window->editor()->dispensingPage();
    auto* date = vipis->findChild<DateEdit*>(QStringLiteral("dedtLSVipisDate"));
    auto* comment = vipis->findChild<Memo*>(QStringLiteral("mLSVipisComm"));
    auto* ls = vipis->findChild<ComboBox*>(QStringLiteral("cbbLSVipisLS"));
    ls->setCurrentIndex(ls->findText(QStringLiteral("ТАМОКСИФЕН")));
    vipis->findChild<ComboBox*>(QStringLiteral("cbbLSVipisLSDoz"))->setCurrentIndex(0);
    // Each entry is a date, a comment and the expected verdict. Today with a comment passes. An
    // empty comment, tomorrow and a null date each fail.
    const std::tuple<DateValue, const char*, bool> vipisCases[] = {
        {today, "ВЫДАНО", true}, {today, "", false}, {today.addDays(1), "ВЫДАНО", false}, {DateValue(), "ВЫДАНО", false}};
    for (const auto& [value, text, valid] : vipisCases) {
        date->setValue(value);
        comment->setText(QString::fromUtf8(text));
        EXPECT_EQ(vipis->ValidateDrugRecord(), valid) << value.days() << " " << text;
    }
}

// The arrow keys move the selection as a click does: the panel shows the
// row reached, and "Изменить" writes that row and nothing else.
TEST_F(DrugPages, ArrowKeysLoadTheRowThatEditThenWrites)
{
    // Every record has its own count, dose and comment, so the panel's contents show which row was
    // loaded.
    const struct {
        DateValue date;
        int count;
        const char* doz;
        const char* comment;
    } stored[] = {{day(2025, 1, 10), 2, "ТАБ 1 МГ", "ПЕРВАЯ"},
                  {day(2025, 2, 10), 4, "ТАБ 20 МГ", "ВТОРАЯ"},
                  {day(2025, 3, 10), 5, "ТАБ 1 МГ", "ТРЕТЬЯ"}};
    for (const auto& r : stored) {
        RecsLS ls;
        ls.setDateNazn(r.date);
        ls.setCount(r.count);
        ls.setDoz(QString::fromUtf8(r.doz));
        ls.setComment(QString::fromUtf8(r.comment));
        ASSERT_GT(client->ManyAdd(plainCase, drugA, ls).valueOr(0), 0);
    }
    // A snapshot of every record, compared after the edit.
    const QString before = sql(QStringLiteral("select group_concat(Count || ':' || Doz || ':' || Comment, ',') from "
                                              "(select * from RecsLS where Source = %1 order by ID)")
                                   .arg(plainCase));
    openCase(plainCase);
    ASSERT_EQ(naznModel()->rowCount(), 3);
    clickRow(0);
    EXPECT_EQ(shownCount(), 2);
    QTableView* grid = naznGrid();
    grid->setFocus();
    // Down moves to row 1 and loads count 4, "ТАБ 20 МГ", ВТОРАЯ and 2025-02-10.
    QTest::keyClick(grid, Qt::Key_Down);
    ASSERT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(shownCount(), 4);
    EXPECT_EQ(nazn<ComboBox>("cbbLSNaznachLSDoz")->currentText(), QStringLiteral("ТАБ 20 МГ"));
    EXPECT_EQ(nazn<Memo>("mLSNaznachComm")->text(), QStringLiteral("ВТОРАЯ"));
    EXPECT_EQ(nazn<DateEdit>("dedtLSNaznachDateNazn")->value(), day(2025, 2, 10));

    // Edited and written: the second record only, its other fields kept.
    nazn<Memo>("mLSNaznachComm")->setText(QStringLiteral("ВТОРАЯ ИСПРАВЛЕНА"));
    click("btnEdit");
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'\n').toStdString();
    // Only the second record changes: ВТОРАЯ appears once in the snapshot, so the replace edits
    // only that record's comment.
    EXPECT_EQ(sql(QStringLiteral("select group_concat(Count || ':' || Doz || ':' || Comment, ',') from "
                                 "(select * from RecsLS where Source = %1 order by ID)")
                      .arg(plainCase)),
              QString(before).replace(QStringLiteral("ВТОРАЯ"), QStringLiteral("ВТОРАЯ ИСПРАВЛЕНА")));
    EXPECT_EQ(grid->currentIndex().row(), 1) << "the edited row stays selected";

    // Up and Ctrl+End load too; what was typed over a row does not follow
    // the key.
    nazn<Memo>("mLSNaznachComm")->setText(QStringLiteral("НЕ СОХРАНЯТЬ"));
    grid->setFocus();
    // Up loads row 0 and throws away the text typed over row 1.
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(nazn<Memo>("mLSNaznachComm")->text(), QStringLiteral("ПЕРВАЯ"));
    // Ctrl+End jumps to the last row, with count 5 and ТРЕТЬЯ.
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(nazn<Memo>("mLSNaznachComm")->text(), QStringLiteral("ТРЕТЬЯ"));
    EXPECT_EQ(shownCount(), 5);
    // A click on the row already selected shows its record again.
    nazn<Memo>("mLSNaznachComm")->setText(QStringLiteral("НЕ СОХРАНЯТЬ"));
    // Clicking the row that is already current still reloads it over the typed text.
    clickRow(2);
    EXPECT_EQ(nazn<Memo>("mLSNaznachComm")->text(), QStringLiteral("ТРЕТЬЯ"));

    // "Очистить" empties the panel and leaves the records as they are.
    click("btnClear");
    EXPECT_TRUE(nazn<Memo>("mLSNaznachComm")->text().isEmpty());
    EXPECT_TRUE(nazn<ComboBox>("cbbLSNaznachLS")->currentText().isEmpty());
    EXPECT_TRUE(nazn<DateEdit>("dedtLSNaznachDateNazn")->value().isNull());
    // A cleared panel falls back to count button 1.
    EXPECT_EQ(shownCount(), 1);
    EXPECT_EQ(naznModel()->rowCount(), 3);
    // Clearing touched no stored record; all three remain.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from RecsLS where Source = %1").arg(plainCase)), QStringLiteral("3"));
}

// The drug combo's lookup leaves its verdict on the combo (frame and tag),
// and so does the dose combo's, also for an entry the dictionary lost since
// the window filled its lists.
TEST_F(DrugPages, DrugAndDoseLookupsMarkTheirCombos)
{
    openCase(plainCase);
    ComboBox* ls = nazn<ComboBox>("cbbLSNaznachLS");
    ComboBox* doz = nazn<ComboBox>("cbbLSNaznachLSDoz");
    ls->setCurrentIndex(ls->findText(QStringLiteral("АНАСТРОЗОЛ")));
    // After a successful lookup the drug combo's tag holds the drug's id.
    EXPECT_EQ(controlTag(ls), drugA);
    EXPECT_EQ(frameColourOf(ls), kValidFrameColour);
    // The dose list holds just this drug's two doses.
    EXPECT_EQ(doz->count(), 2);
    EXPECT_EQ(controlTag(doz), -1) << "no dose chosen yet";
    doz->setCurrentIndex(doz->findText(QStringLiteral("ТАБ 20 МГ")));
    // The dose tag is the LSDoz row id on the server.
    EXPECT_EQ(QString::number(controlTag(doz)), sql(QStringLiteral("select ID from LSDoz where Doz = 'ТАБ 20 МГ'")));
    EXPECT_EQ(frameColourOf(doz), kValidFrameColour);

    // A dose removed from the dictionary meanwhile.
    ASSERT_TRUE(client->Execute(QStringLiteral("delete from LSDoz where Doz = 'ТАБ 1 МГ'")));
    // The lookup runs when the dose is chosen, after the deletion, so nothing is found: tag -1 and
    // the invalid frame.
    doz->setCurrentIndex(doz->findText(QStringLiteral("ТАБ 1 МГ")));
    EXPECT_EQ(controlTag(doz), -1);
    EXPECT_EQ(frameColourOf(doz), kInvalidFrameColour);

    // A drug removed meanwhile: no tag, no doses, the invalid frame.
    ASSERT_TRUE(client->Delete(tables::LS, drugB));
    // The drug is still listed because the combo was filled when the case opened. Its lookup
    // fails, and the dose list empties.
    ls->setCurrentIndex(ls->findText(QStringLiteral("ТАМОКСИФЕН")));
    EXPECT_EQ(controlTag(ls), -1);
    EXPECT_EQ(frameColourOf(ls), kInvalidFrameColour);
    EXPECT_EQ(doz->count(), 0);
    EXPECT_EQ(controlTag(doz), -1);

    // Cleared, the panel is neutral again.
    click("btnClear");
    // Clear resets both tags and both frames.
    EXPECT_EQ(controlTag(ls), -1);
    EXPECT_EQ(frameColourOf(ls), kNeutralFrameColour);
    EXPECT_EQ(frameColourOf(doz), kNeutralFrameColour);
}

// Here the record is deleted on the server after the case is opened. The edit must show exactly
// one error, keep the typed comment, reload the grid to what is stored, and not recreate the
// record.
TEST_F(DrugPages, ARefusedEditIsSaidOnceAndKeepsWhatWasTyped)
{
    RecsLS r;
    r.setDateNazn(day(2025, 3, 1));
    r.setCount(1);
    r.setDoz(QStringLiteral("ТАБ 1 МГ"));
    const qint64 id = client->ManyAdd(plainCase, drugA, r).valueOr(0);
    ASSERT_GT(id, 0);
    openCase(plainCase);
    ASSERT_EQ(naznModel()->rowCount(), 1);
    // Another user deletes the record meanwhile.
    ASSERT_TRUE(client->Delete(tables::RecsLS, id));
    nazn<Memo>("mLSNaznachComm")->setText(QStringLiteral("ПРОВЕРКА"));
    click("btnEdit");
    // Exactly one message, containing both the failure and the reason.
    EXPECT_EQ(messages.shown,
              QStringList{QStringLiteral("Ошибка! | Ошибка при изменении записи\nЗапись не найдена на сервере.")});
    EXPECT_EQ(nazn<Memo>("mLSNaznachComm")->text(), QStringLiteral("ПРОВЕРКА"));
    // The grid is reloaded from the server after the failure.
    EXPECT_EQ(naznModel()->rowCount(), 0) << "the list shows what is stored";
    EXPECT_EQ(sql(QStringLiteral("select count(*) from RecsLS where Source = %1").arg(plainCase)), QStringLiteral("0"))
        << "nothing re-created";
}

} // namespace
} // namespace kantira::ui
