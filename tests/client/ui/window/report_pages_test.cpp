// The export and statistics pages in the main window against a real register
// server: the buttons clicked as a user would, the saved file read back with
// xlrd as far as it shows which report ran, the file handed to the opener,
// and what the user is told when nothing could be saved.
#include "client/reports/report_context.h"
#include "client/ui/common/combo_box.h"
#include "client/ui/common/date_edit.h"
#include "client/ui/common/period_frame.h"
#include "client/input/date_value.h"
#include "client/ui/shell/main_window.h"
#include "../../reports/report_register.h"
#include "../../xls/xls_reader.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QJsonObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace kantira::ui {
namespace {

using reports::test::ReportRegister;
using reports::test::cellOf;
using reports::test::day;
using reports::test::readWithXlrd;
using reports::test::sheetOf;

const QString kDate = QStringLiteral("01.05.2018");

struct RecordedErrors : ErrorReporter {
    QStringList shown;
    void showError(const QString& title, const QString& text) override { shown << title + QStringLiteral(" | ") + text; }
};

class ReportPages : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_register = new ReportRegister; }
    static void TearDownTestSuite()
    {
        delete s_register;
        s_register = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(out.isValid());
        exportDir = out.path() + QLatin1Char('/');
        context = s_register->login(UserRole::Provizor);
        ASSERT_TRUE(context);
        MainWindowServices services;
        services.programName = QStringLiteral("Кантира");
        services.errors = &errors;
        services.reports.environment = [this] {
            reports::ReportEnvironment env = reports::EnvironmentOf(*context);
            env.outputDir = exportDir;
            if (!dataDir.isEmpty())
                env.templateDir = dataDir;
            env.outputDate = kDate;
            return env;
        };
        services.reports.openFile = [this](const QString& file) {
            opened << file;
            if (openerFails)
                throw std::runtime_error("no application for .xls");
        };
        services.reports.showMessage = [this](const QString& text) {
            messages << text;
            QWidget* bar = window->page(PageSlot::Export)->findChild<QProgressBar*>(QStringLiteral("pbReport"));
            progressShownWithMessage = progressShownWithMessage || bar->isVisible();
        };
        window = std::make_unique<MainWindow>(std::move(services));
        window->show();
    }

    template <class T>
    T* child(const char* name) const
    {
        T* found = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void setPeriod(const char* frame, DateValue from, DateValue to)
    {
        child<PeriodFrame>(frame)->dedtBegin()->setValue(from);
        child<PeriodFrame>(frame)->dedtEnd()->setValue(to);
    }
    void click(const char* button)
    {
        QPushButton* b = child<QPushButton>(button);
        ASSERT_TRUE(b && b->isVisible()) << button;
        QTest::mouseClick(b, Qt::LeftButton);
        // The hourglass is gone whatever the report did.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    QString saved(const QString& baseName) const { return exportDir + baseName + QLatin1Char(' ') + kDate + QStringLiteral(".xls"); }
    // The texts of column `column` below the header row.
    QStringList column(const QString& file, const QString& letters) const
    {
        const QJsonObject dump = readWithXlrd(file);
        QStringList texts;
        for (int r = 2; r <= sheetOf(dump).value(u"nrows").toInt(); ++r)
            texts << cellOf(dump, letters + QString::number(r)).value(u"value").toString();
        texts.sort();
        return texts;
    }

    static ReportRegister* s_register;
    QTemporaryDir out;
    QString exportDir;
    QString dataDir;
    std::unique_ptr<ApplicationContext> context;
    RecordedErrors errors;
    QStringList opened;
    QStringList messages;
    bool openerFails = false;
    bool progressShownWithMessage = false;
    std::unique_ptr<MainWindow> window;
};

ReportRegister* ReportPages::s_register = nullptr;

TEST_F(ReportPages, ExportPageWritesBothDrugListsAndOpensThem)
{
    const DateValue before = DateValue::now();
    window->RunCommand(Command::Export);
    const DateValue after = DateValue::now();
    ASSERT_EQ(window->activePage()->objectName(), QStringLiteral("tsExport"));
    EXPECT_FALSE(window->isTabVisible(PageSlot::List));

    // This edition's panels: the drug lists, not the register export.
    EXPECT_TRUE(child<QFrame>("pnlExportReg")->isHidden());
    EXPECT_TRUE(child<QFrame>("pnlExportExcelNSPV")->isVisible());
    EXPECT_TRUE(child<QFrame>("pnlExportExcelNSPVUnik")->isVisible());
    EXPECT_EQ(child<ComboBox>("cbbExportReg")->count(), 11);
    // The period: 1 January of this year through now, by one selector item.
    PeriodFrame* period = child<PeriodFrame>("frExportOP");
    EXPECT_EQ(period->cbbOPSelector()->count(), 1);
    EXPECT_EQ(period->cbbOPSelector()->currentText(), QStringLiteral("ПО ДАТЕ ВВОДА ЗАПИСИ"));
    EXPECT_EQ(period->dedtBegin()->value().toDate(), QDate(before.toDate().year(), 1, 1));
    EXPECT_GE(period->dedtEnd()->value(), before);
    EXPECT_LE(period->dedtEnd()->value(), after);

    // The end date's time of day is dropped: April 30 at 18:00 is the whole of April 30.
    setPeriod("frExportOP", day(2018, 4, 1), DateValue(day(2018, 4, 30).days() + 0.75));
    click("btnExportExcelNSPV");
    const QString lists = saved(QStringLiteral("список НС и ПВ"));
    ASSERT_EQ(opened, QStringList{lists});
    EXPECT_EQ(column(lists, QStringLiteral("B")),
              (QStringList{QStringLiteral("АЛЕКСЕЕВА"), QStringLiteral("АЛЕКСЕЕВА"), QStringLiteral("АЛЕКСЕЕВА"),
                           QStringLiteral("БОРИСОВ"), QStringLiteral("ЖУКОВ")}));
    // The last report's rows stay in view: written of received.
    // Each report page has its own.
    auto* progress = window->page(PageSlot::Export)->findChild<QProgressBar*>(QStringLiteral("pbReport"));
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->value(), 5);
    EXPECT_EQ(progress->maximum(), 5);
    EXPECT_EQ(progress->text(), QStringLiteral("Записано строк: 5 из 5, файл «%1»").arg(QFileInfo(lists).fileName()));

    // The distinct beneficiaries of the same day: a file of their own beside
    // the prescription list, and the page names it.
    click("btnExportExcelNSPVUnik");
    const QString second = exportDir + QStringLiteral("список НС и ПВ ") + kDate + QStringLiteral(" (2).xls");
    ASSERT_EQ(opened, (QStringList{lists, second}));
    EXPECT_EQ(column(second, QStringLiteral("C")),
              (QStringList{QStringLiteral("АЛЕКСЕЕВА"), QStringLiteral("БОРИСОВ"), QStringLiteral("ЖУКОВ")}));
    EXPECT_EQ(column(lists, QStringLiteral("B")).size(), 5) << "the prescription list is kept";
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(progress->text().endsWith(QStringLiteral("файл «%1»").arg(QFileInfo(second).fileName())))
        << progress->text().toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_TRUE(errors.shown.isEmpty()) << errors.shown.join(u'\n').toStdString();
}

// A second export starts its bar from zero with its own text, not the
// first one's count; "Открыть папку" hands the export folder to the desktop.
TEST_F(ReportPages, EachExportStartsFromZeroAndTheFolderOpens)
{
    window->RunCommand(Command::Export);
    auto* progress = window->page(PageSlot::Export)->findChild<QProgressBar*>(QStringLiteral("pbReport"));
    ASSERT_NE(progress, nullptr);
    setPeriod("frExportOP", day(2018, 4, 1), day(2018, 4, 30));
    click("btnExportExcelNSPV");
    ASSERT_EQ(progress->value(), 5);

    // What the bar showed at each step of the next export.
    QStringList steps;
    const auto step = [&] { steps << QStringLiteral("%1/%2 %3").arg(progress->value()).arg(progress->maximum()).arg(progress->text()); };
    QObject::connect(progress, &QProgressBar::valueChanged, progress, step);
    click("btnExportExcelNSPVUnik");
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_EQ(steps.first(), QStringLiteral("0/1 Запрос данных…")) << steps.join(u'\n').toStdString();
    EXPECT_TRUE(steps.last().startsWith(QStringLiteral("3/3 Записано строк: 3 из 3"))) << steps.last().toStdString();

    opened.clear();
    click("btnExportFolder");
    EXPECT_EQ(opened, QStringList{QDir::toNativeSeparators(out.path())});
    // A folder the desktop cannot show is told, not swallowed.
    openerFails = true;
    click("btnExportFolder");
    EXPECT_EQ(errors.shown, QStringList{QStringLiteral("Ошибка! | no application for .xls")});
}

TEST_F(ReportPages, StatisticsPageWorksThoughItsMenuEntryIsDisabled)
{
    EXPECT_FALSE(child<QPushButton>("btnStatistics")->isEnabled());
    window->RunCommand(Command::Statistics);
    ASSERT_EQ(window->activePage()->objectName(), QStringLiteral("tsStatistics"));
    EXPECT_EQ(child<PeriodFrame>("frStatOP")->dedtBegin()->value().toDate(),
              QDate(QDate::currentDate().year(), 1, 1));

    setPeriod("frStatOP", day(2018, 4, 1), day(2018, 4, 30));
    click("btnStatRep");
    const QString report = saved(QStringLiteral("список"));
    ASSERT_EQ(opened, QStringList{report});
    EXPECT_EQ(cellOf(readWithXlrd(report), QStringLiteral("A1")).value(u"value").toString(),
              QStringLiteral("Отчет по ООД с 01.04.2018 по 30.04.2018"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_TRUE(errors.shown.isEmpty()) << errors.shown.join(u'\n').toStdString();
}

// What the user is told when a report saves nothing, or its file cannot be
// opened; a file that was not saved is never handed to the opener.
TEST_F(ReportPages, FailuresAreToldAndOnlySavedFilesOpened)
{
    const QString lists = QStringLiteral("список НС и ПВ ") + kDate + QStringLiteral(".xls");
    QTemporaryDir blocked; // the export folder is gone
    QTemporaryDir emptyData;

    struct Case {
        const char* what;
        std::function<void()> arrange;
        DateValue from, to;
        std::function<void()> check;
        bool errorShown = false;
    };
    const Case cases[] = {
        {"nothing matched", [] {}, day(2017, 1, 1), day(2017, 12, 31),
         [&] {
             EXPECT_EQ(messages, QStringList{QStringLiteral("Данные отсутствуют")});
             // The box stands on a clean page: no progress of a report that saved nothing.
             EXPECT_FALSE(progressShownWithMessage);
             EXPECT_TRUE(opened.isEmpty());
         }},
        {"file cannot be saved", [&] { exportDir = blocked.filePath(QStringLiteral("нет")) + QLatin1Char('/'); }, day(2018, 4, 1), day(2018, 4, 30),
         [&] {
             ASSERT_EQ(messages.size(), 1);
             EXPECT_TRUE(messages[0].contains(exportDir + lists)) << messages[0].toStdString();
             EXPECT_TRUE(opened.isEmpty());
         }},
        {"template missing", [&] { dataDir = emptyData.path() + QLatin1Char('/'); }, day(2018, 4, 1), day(2018, 4, 30),
         [&] {
             EXPECT_EQ(messages, (QStringList{QStringLiteral("Ошибка при работе с excel файлом, возможно он открыть.\r\n") +
                                                  dataDir + QStringLiteral("список НС и ПВ.xls"),
                                              QStringLiteral("Данные отсутствуют")}));
             EXPECT_TRUE(opened.isEmpty());
         }},
        {"opener fails", [&] { openerFails = true; }, day(2018, 4, 1), day(2018, 4, 30),
         [&] {
             // The error display tells it; the file stays where it was saved.
             EXPECT_EQ(errors.shown, QStringList{QStringLiteral("Ошибка! | no application for .xls")});
             ASSERT_EQ(opened.size(), 1);
             EXPECT_TRUE(QFileInfo(opened[0]).isFile());
             EXPECT_TRUE(messages.isEmpty());
         },
         true},
    };
    window->RunCommand(Command::Export);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exportDir = out.path() + QLatin1Char('/');
        dataDir.clear();
        openerFails = false;
        messages.clear();
        opened.clear();
        errors.shown.clear();
        c.arrange();
        setPeriod("frExportOP", c.from, c.to);
        click("btnExportExcelNSPV");
        c.check();
        if (!c.errorShown) {
            EXPECT_TRUE(errors.shown.isEmpty()) << errors.shown.join(u'\n').toStdString();
        }
    }
}

} // namespace
} // namespace kantira::ui
