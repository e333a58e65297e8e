// The export page (tsExport): the report period and the exports started
// from it — the register export and the two drug beneficiary lists.
#pragma once

#include "client/ui/shell_contract/shell_page.h"

class QFrame;
class QProgressBar;
class QPushButton;

namespace kantira::ui {

class ComboBox;
class ErrorReporter;
class PeriodFrame;
class ReportPageRunner;
struct ReportServices;

class ExportPage : public ShellPage {
    Q_OBJECT
public:
    // `services` and `errors` are borrowed (errors may be null).
    ExportPage(const ReportServices& services, ErrorReporter* errors, QWidget* parent = nullptr);

    // The period becomes 1 January of this year through now.
    void enter() override;

    // The register export of the selected kind.
    void btnExportRegClick();
    // The export kind of the clicked drug-list button's tag (7 or 9).
    void btnExportExcelClick(QPushButton* button);

private:
    void runExport(int kind);

    PeriodFrame* frExportOP;
    QFrame* pnlExportReg;
    ComboBox* cbbExportReg;
    QPushButton* btnExportReg;
    QFrame* pnlExportExcelNSPV;
    QPushButton* btnExportExcelNSPV;
    QFrame* pnlExportExcelNSPVUnik;
    QPushButton* btnExportExcelNSPVUnik;
    QFrame* pnlExportFolder;
    QPushButton* btnExportFolder;
    ReportPageRunner* m_runner;
};

} // namespace kantira::ui
