/*
 * Lays out a page with a table on the left and, on the right, a group of four editable name and
 * specialty lists above three buttons. Each button is tagged with Command::RecordOnly and, when
 * clicked, passes that command to the shell's RunCommand. Nothing here fills the table or reads
 * the lists.
 */
#include "client/ui/tools/doctors_page.h"

#include "client/ui/common/combo_box.h"
#include "client/ui/shell_contract/editor_controls.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace kantira::ui {

namespace {

// Longest text the three name lists accept as typed; a 29th character is refused by the line edit.
constexpr int kNameLength = 28;

} // namespace

DoctorsPage::DoctorsPage(Shell& shell, QWidget* parent) : ShellPage("tsHelper", parent)
{
    auto* page = new QHBoxLayout(this);
    dgVrach = new QTableView(this);
    dgVrach->setObjectName(QStringLiteral("dgVrach"));
    // Stretch 2 against the side column's 1 gives the table two thirds of any spare width.
    page->addWidget(dgVrach, 2);

    auto* side = new QVBoxLayout;
    auto* group = captionedGroup(this, QStringLiteral("Сведения о враче"));
    auto* fields = new QFormLayout(group);
    // The surname, first name and patronymic lists share one setup; the specialty list is editable
    // but has no length cap.
    const auto nameCombo = [group](const char* name) {
        ComboBox* c = namedList(group, name, true);
        c->setEditable(true);
        c->lineEdit()->setMaxLength(kNameLength);
        return c;
    };
    cbbVrachFam = nameCombo("cbbVrachFam");
    cbbVrachIm = nameCombo("cbbVrachIm");
    cbbVrachOt = nameCombo("cbbVrachOt");
    cbbVrachSpec = namedList(group, "cbbVrachSpec", true);
    cbbVrachSpec->setEditable(true);
    fields->addRow(QStringLiteral("Фамилия"), cbbVrachFam);
    fields->addRow(QStringLiteral("Имя"), cbbVrachIm);
    fields->addRow(QStringLiteral("Отчество"), cbbVrachOt);
    fields->addRow(QStringLiteral("Специальность"), cbbVrachSpec);
    side->addWidget(group);
    auto* buttons = new QHBoxLayout;
    const std::pair<QPushButton**, std::pair<const char*, const char16_t*>> named[] = {
        {&btnAddVrach, {"btnAddVrach", u"Добавить"}},
        {&btnEditVrach, {"btnEditVrach", u"Изменить"}},
        {&btnDelVrach, {"btnDelVrach", u"Удалить"}},
    };
    for (const auto& [button, text] : named) {
        *button = new QPushButton(QString::fromUtf16(text.second), this);
        (*button)->setObjectName(QLatin1String(text.first));
        // The dispatcher records the command and does nothing.
        setCommandTag(*button, Command::RecordOnly);
        // The lambda keeps a reference to shell, so the shell must outlive this page.
        connect(*button, &QPushButton::clicked, this, [&shell] { shell.RunCommand(Command::RecordOnly); });
        buttons->addWidget(*button);
    }
    side->addLayout(buttons);
    side->addStretch(1);
    page->addLayout(side, 1);
}

} // namespace kantira::ui
