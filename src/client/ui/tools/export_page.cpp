/*
 * Builds a report page: a period frame, a register-export panel with a kind list and a button, two
 * drug-list buttons, a button that opens the export folder, and a progress bar owned by a
 * ReportPageRunner. Each export button ends in runExport, which hands the runner a report that
 * calls reports::RegisterExport with the chosen kind and the frame's two dates as whole days. The
 * register button takes its kind from the list position, and the drug-list buttons take theirs
 * from their tag property. enter resets the period each time the page is shown.
 */
#include "client/ui/tools/export_page.h"

#include "client/reports/register_export.h"
#include "client/query/case_filters.h"
#include "client/ui/common/combo_box.h"
#include "client/ui/common/flat_button.h"
#include "client/ui/common/period_frame.h"
#include "client/ui/shell_contract/main_window_services.h"
#include "client/ui/shell_contract/page_widgets.h"
#include "client/ui/tools/report_page_runner.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kantira::ui {

namespace {

// Shared look of every button on this page: flat, 19-pixel Tahoma, a hand cursor and at least 50
// pixels high.
QPushButton* exportButton(QWidget* panel, const QString& text, const char* name)
{
    QPushButton* button = flatButton(panel, text, name);
    button->setFont(pixelFont(QStringLiteral("Tahoma"), 19));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(50);
    return button;
}

// A panel of the page holding `button` (and `before` left of it).
QFrame* exportPanel(QWidget* page, const char* name, QWidget* before = nullptr)
{
    QFrame* panel = colouredPanel(page, kSilver, name);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(15, 5, 15, 5);
    // With stretch 1, `before` takes the row's spare width, and a button added after it keeps its
    // own width.
    if (before)
        row->addWidget(before, 1);
    return panel;
}

} // namespace

ExportPage::ExportPage(const ReportServices& services, ErrorReporter* errors, QWidget* parent)
    : ShellPage("tsExport", parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    frExportOP = reportPeriodFrame(this, "frExportOP");
    layout->addWidget(frExportOP);

    cbbExportReg = new ComboBox(this);
    cbbExportReg->setObjectName(QStringLiteral("cbbExportReg"));
    cbbExportReg->setUpperCase(true);
    cbbExportReg->setFont(pixelFont(QStringLiteral("Tahoma"), 19));
    // The list offers the query filter items and starts at the first of them.
    cbbExportReg->addItems(query::FilterItems());
    cbbExportReg->setCurrentIndex(0);
    pnlExportReg = exportPanel(this, "pnlExportReg", cbbExportReg);
    btnExportReg = exportButton(pnlExportReg, QStringLiteral("Сформировать"), "btnExportReg");
    pnlExportReg->layout()->addWidget(btnExportReg);
    layout->addWidget(pnlExportReg);

    // Both captions begin with the Latin capital C, as the register's users know them.
    pnlExportExcelNSPV = exportPanel(this, "pnlExportExcelNSPV");
    btnExportExcelNSPV = exportButton(pnlExportExcelNSPV, QStringLiteral("Cписок в Excel назначений НС и ПВ"),
                                      "btnExportExcelNSPV");
    // The tag is the export kind that btnExportExcelClick passes on to RegisterExport.
    btnExportExcelNSPV->setProperty("tag", 7);
    pnlExportExcelNSPV->layout()->addWidget(btnExportExcelNSPV);
    layout->addWidget(pnlExportExcelNSPV);

    pnlExportExcelNSPVUnik = exportPanel(this, "pnlExportExcelNSPVUnik");
    btnExportExcelNSPVUnik = exportButton(
        pnlExportExcelNSPVUnik, QStringLiteral("Cписок в Excel уникальных назначений НС и ПВ"), "btnExportExcelNSPVUnik");
    btnExportExcelNSPVUnik->setProperty("tag", 9);
    pnlExportExcelNSPVUnik->layout()->addWidget(btnExportExcelNSPVUnik);
    layout->addWidget(pnlExportExcelNSPVUnik);

    // Where the lists were saved, for a user who closed them.
    pnlExportFolder = exportPanel(this, "pnlExportFolder");
    btnExportFolder = exportButton(pnlExportFolder, QStringLiteral("Открыть папку"), "btnExportFolder");
    pnlExportFolder->layout()->addWidget(btnExportFolder);
    layout->addWidget(pnlExportFolder);

    m_runner = new ReportPageRunner(services, errors, this);
    layout->addWidget(m_runner->progressBar());
    layout->addStretch(1);

    // This edition exports the drug lists only: the register export panel
    // stays hidden.
    pnlExportReg->hide();

    connect(btnExportReg, &QPushButton::clicked, this, &ExportPage::btnExportRegClick);
    for (QPushButton* button : {btnExportExcelNSPV, btnExportExcelNSPVUnik})
        connect(button, &QPushButton::clicked, this, [this, button] { btnExportExcelClick(button); });
    // The folder button goes straight to the runner, without the page's own slots.
    connect(btnExportFolder, &QPushButton::clicked, m_runner, &ReportPageRunner::openExportFolder);
}

void ExportPage::enter()
{
    SetDefaultPeriod(frExportOP->dedtBegin(), frExportOP->dedtEnd(), DateValue::now());
}

void ExportPage::btnExportRegClick()
{
    // The list position is the kind: position 0, the first filter item, exports kind 0.
    runExport(cbbExportReg->currentIndex());
}

void ExportPage::btnExportExcelClick(QPushButton* button)
{
    // Only the tag's low byte is used, so 7 and 9 pass through unchanged (9 & 0xFF = 9).
    runExport(button->property("tag").toInt() & 0xFF);
}

void ExportPage::runExport(int kind)
{
    // The dates are read inside the report, when the runner calls it, and wholeDay drops their
    // time of day.
    m_runner->run([this, kind](const reports::ReportEnvironment& env) {
        return reports::RegisterExport(env, kind, wholeDay(frExportOP->dedtBegin()), wholeDay(frExportOP->dedtEnd()));
    });
}

} // namespace kantira::ui
