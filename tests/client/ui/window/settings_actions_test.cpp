// The settings page's administrative buttons, wired as the program wires
// them, against a real register server.
#include "client/admin/site_data.h"
#include "client/core/application_context.h"
#include "client/model/recs.h"
#include "client/model/vrach.h"
#include "client/ui/shell/main_window.h"
#include "client/ui/shell/register_services.h"
#include "window_fixture.h"
#include "../../core/logged_in_workstation.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kantira::ui {
namespace {

// Each test starts logged in on the settings page of a main window whose administrative actions
// run against the logged-in context.
class SettingsActions : public ::testing::Test, protected test::LoggedInWorkstation {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(logIn());
        // The window only holds a raw pointer to these actions; `window` is declared after
        // `actions`, so it is destroyed first and never sees them dangle.
        actions = std::make_unique<ContextAdministrativeActions>(*context);

        MainWindowServices s = test::windowServices(listSource, reportingYear, errorReporter);
        s.administration = actions.get();
        window = std::make_unique<MainWindow>(std::move(s));
        ASSERT_NO_FATAL_FAILURE(test::showMainWindow(*window));
        // The settings page must be open for the visibility checks on its buttons to mean
        // anything.
        button("btnSetting")->click();
    }

    QPushButton* button(const char* name) const
    {
        auto* found = window->findChild<QPushButton*>(QLatin1String(name));
        // EXPECT rather than ASSERT because ASSERT cannot return from a function with a result; a
        // missing button gives null and a named failure.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The shipped site data in the program's data folder.
    void installSiteData()
    {
        // QFile::copy does not overwrite an existing file, so this runs once per test on a fresh
        // data folder.
        for (const QString& name : {admin::DoctorSeedFileName, admin::CorrectionsFileName})
            ASSERT_TRUE(QFile::copy(QStringLiteral(KANTIRA_SOURCE_DIR "/data/") + name, context->DataDir() + name));
    }
    // The lambdas read `context` only when called, so these members can be built before `logIn()`
    // sets it.
    RegisterListSource listSource{[this] { return context->connection(); }};
    OptionReportingYear reportingYear{[this] { return context->serverOptions(); }};
    QStringList errors;
    // Each message is kept as "title: text", the form the expected lists below use.
    FunctionErrorReporter errorReporter{[this](const QString& t, const QString& m) { errors << t + ": " + m; }};
    std::unique_ptr<ContextAdministrativeActions> actions;
    std::unique_ptr<MainWindow> window;
};

TEST_F(SettingsActions, TheButtonsRunTheActionsWithTheSiteData)
{
    EXPECT_TRUE(button("btnAddUser")->isVisible());
    EXPECT_FALSE(button("Button1")->isVisible());
    EXPECT_FALSE(button("Button2")->isVisible());
    installSiteData();
    // Organisation 99's doctors, added out of name order: position 1 is the
    // second one added.
    Vrach v;
    v.setMO(99);
    v.setFam(QStringLiteral("ЯКОВЛЕВ"));
    // valueOr(0) turns a failed Add into 0, which this assertion rejects.
    ASSERT_GT(admin->Add(v).valueOr(0), 0);
    v.setFam(QStringLiteral("АНДРЕЕВ"));
    const qint64 first = admin->Add(v).valueOr(0);
    ASSERT_GT(first, 1);
    // Record 419 points at the doctor in position 1 of organisation 99, which in name order is
    // АНДРЕЕВ, though АНДРЕЕВ was added second.
    ASSERT_TRUE(admin->Execute(QStringLiteral("INSERT INTO Recs (ID, Created, MO, VrachMO) VALUES (419, 100, 99, 1)")));

    // The hidden ones, through what a click runs.
    button("Button1")->click();
    Recs c;
    ASSERT_TRUE(admin->Retrieve(419, c));
    EXPECT_EQ(c.vrachMO(), first);
    expectUserSessionIntact();

    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    // The seeding says what it did: 302 entries, one of them twice.
    button("btnAddUser")->click();
    // Two doctors from this test plus 301 distinct entries from the seed file.
    EXPECT_EQ(admin->RetrieveList<Vrach>(QString()).valueOr({}).size(), 2u + 301u);
    expectUserSessionIntact();
    // A second seeding adds nobody, so the count holds and only the "nothing to add" message
    // follows.
    button("btnAddUser")->click();
    EXPECT_EQ(admin->RetrieveList<Vrach>(QString()).valueOr({}).size(), 2u + 301u);
    EXPECT_EQ(errors, (QStringList{QStringLiteral("Врачи: Добавлено врачей в справочник: 301."),
                                   QStringLiteral("Врачи: Все врачи списка уже есть в справочнике: "
                                                  "добавлять некого.")}));
    errors.clear();

    button("Button2")->click();
    ASSERT_TRUE(admin->Retrieve(419, c));
    EXPECT_EQ(c.created(), 135270533869u);
    expectUserSessionIntact();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

// Without `installSiteData()`, each button reports its own missing file as a single message and
// changes nothing.
TEST_F(SettingsActions, AMissingSiteDataFileIsTheOneMessage)
{
    button("btnAddUser")->click();
    button("Button2")->click();
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].contains(admin::DoctorSeedFileName)) << errors[0].toStdString();
    EXPECT_TRUE(errors[1].contains(admin::CorrectionsFileName)) << errors[1].toStdString();
    EXPECT_TRUE(admin->RetrieveList<Vrach>(QString()).valueOr({}).empty());
    expectUserSessionIntact();
}

} // namespace
} // namespace kantira::ui
