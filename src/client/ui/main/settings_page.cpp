/*
 * The settings page holds one list of reporting years. The option stores the list's position, not
 * the year text. Entering the page selects the stored position, and Save writes the current one.
 */
#include "client/ui/main/settings_page.h"

#include "client/sql/query_builder.h"
#include "client/ui/main/main_window_services.h"
#include "client/ui/main/page_widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace kantira::ui {

SettingsPage::SettingsPage(ReportingYearOption* option, QWidget* parent)
    : ShellPage("tsSetting", parent)
    , m_option(option)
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
    settings->addStretch(1);

    // Position 0 is the all-years entry; 2015 through 2018 take positions 1 through 4.
    cbbCurrentYear->addItems({QString::fromUtf16(sql::kAllYears), QStringLiteral("2015"), QStringLiteral("2016"),
                              QStringLiteral("2017"), QStringLiteral("2018")});
}

QString SettingsPage::yearText() const
{
    return cbbCurrentYear->currentText();
}

void SettingsPage::selectStoredYear()
{
    // With no option object, the page falls back to position 0.
    int year = m_option ? m_option->read() : 0;
    // With five items, a stored 7 or a stored -1 both become 0, the all-years entry.
    if (year < 0 || year >= cbbCurrentYear->count())
        year = 0;
    cbbCurrentYear->setCurrentIndex(year);
}

bool SettingsPage::save()
{
    if (m_option)
        m_option->save(cbbCurrentYear->currentIndex());
    // Always reports success, even when there is no option to save to.
    return true;
}

} // namespace kantira::ui
