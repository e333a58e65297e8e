// The doctors page (tsHelper, "Врачи"): laid out for a doctors directory
// that does not work yet. Nothing fills its grid; its buttons only record
// their command, and the menu entry that opens it is hidden.
#pragma once

#include "client/ui/shell_contract/shell_page.h"

class QPushButton;
class QTableView;

namespace kantira::ui {

class ComboBox;

class DoctorsPage : public ShellPage {
    Q_OBJECT
public:
    DoctorsPage(Shell& shell, QWidget* parent = nullptr);

private:
    QTableView* dgVrach = nullptr;
    ComboBox* cbbVrachFam = nullptr;
    ComboBox* cbbVrachIm = nullptr;
    ComboBox* cbbVrachOt = nullptr;
    ComboBox* cbbVrachSpec = nullptr;
    QPushButton* btnAddVrach = nullptr;
    QPushButton* btnEditVrach = nullptr;
    QPushButton* btnDelVrach = nullptr;
};

} // namespace kantira::ui
