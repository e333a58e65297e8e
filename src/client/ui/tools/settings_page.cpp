/*
 * Holds the reporting-year list and three administrative buttons, of which only the first is
 * visible. enter selects the stored year position, save writes the selected position back, and
 * yearText gives the shown text. Each button calls runAction with one AdministrativeActions member
 * and a title; runAction runs that member under the wait cursor and passes any text it returns to
 * the error reporter.
 */
#include "client/ui/tools/settings_page.h"

#include "client/query/query_builder.h"
#include "client/ui/shell_contract/main_window_services.h"
#include "client/ui/shell_contract/page_widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kantira::ui {

SettingsPage::SettingsPage(ReportingYearOption* option, AdministrativeActions* actions, ErrorReporter* errors,
                           QWidget* parent)
    : ShellPage("tsSetting", parent)
    , m_option(option)
    , m_actions(actions)
    , m_errors(errors)
{
    auto* settings = new QVBoxLayout(this);
    settings->setContentsMargins(30, 30, 30, 30);
    auto* lblCurrentYear = new QLabel(QStringLiteral("Отчетный период"), this);
    lblCurrentYear->setObjectName(QStringLiteral("lblCurrentYear"));
    lblCurrentYear->setFont(pixelFont(QStringLiteral("Tahoma"), 19));
    cbbCurrentYear = new QComboBox(this);
    cbbCurrentYear->setObjectName(QStringLiteral("cbbCurrentYear"));
    cbbCurrentYear->setFont(pixelFont(QStringLiteral("Tahoma"), 19));
    cbbCurrentYear->setMaximumWidth(300);
    settings->addWidget(lblCurrentYear);
    settings->addWidget(cbbCurrentYear);
    settings->addSpacing(20);

    // Despite their captions: btnAddUser adds doctors, Button1 changes no
    // password. Only btnAddUser is shown.
    // `title` heads what the action says it did.
    const auto addButton = [&](const char* name, const QString& text, bool visible,
                               AdminActionReport (AdministrativeActions::*action)(), const QString& title) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setFont(pixelFont(QStringLiteral("Tahoma"), 19));
        b->setMaximumWidth(300);
        b->setVisible(visible);
        connect(b, &QPushButton::clicked, this, [this, action, title] { runAction(action, title); });
        settings->addWidget(b);
    };
    addButton("btnAddUser", QStringLiteral("Добавить пользователя"), true, &AdministrativeActions::seedDoctors,
              QStringLiteral("Врачи"));
    addButton("Button1", QStringLiteral("Смена пароля"), false, &AdministrativeActions::convertDoctorReferences,
              QStringLiteral("Ссылки на врачей"));
    addButton("Button2", QStringLiteral("МО"), false, &AdministrativeActions::applyCorrections,
              QStringLiteral("Исправления"));
    settings->addStretch(1);

    // The items come from query::ReportingYears for the current calendar year; save stores
    // positions in this list, not texts.
    cbbCurrentYear->addItems(query::ReportingYears(QDate::currentDate().year()));
}

QString SettingsPage::yearText() const
{
    return cbbCurrentYear->currentText();
}

void SettingsPage::selectStoredYear()
{
    // With no option the position is 0, and so is any stored position past the list, e.g. 5 with
    // three items.
    int year = m_option ? m_option->read() : 0;
    if (year < 0 || year >= cbbCurrentYear->count())
        year = 0;
    cbbCurrentYear->setCurrentIndex(year);
}

void SettingsPage::runAction(AdminActionReport (AdministrativeActions::*action)(), const QString& title)
{
    if (!m_actions)
        return;
    AdminActionReport message;
    {
        // The actions make hundreds of requests and show nothing meanwhile.
        struct WaitCursor {
            WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
            ~WaitCursor() { QApplication::restoreOverrideCursor(); }
        } wait;
        // The wait cursor's destructor restores the cursor when this block ends, also if the
        // action throws.
        message = (m_actions->*action)();
    }
    // An empty text shows nothing; a failed report is titled "Ошибка!", and a successful one gets
    // the button's title.
    if (!message.text.isEmpty() && m_errors)
        m_errors->showError(message.failed ? QStringLiteral("Ошибка!") : title, message.text);
}

bool SettingsPage::save()
{
    // The selected position is stored, not the year text; the page never refuses to save.
    if (m_option)
        m_option->save(cbbCurrentYear->currentIndex());
    return true;
}

} // namespace kantira::ui
