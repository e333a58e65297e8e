/*
 * Implements the reporting-year option over the organisation's "CurrentYear" option and the
 * administrative actions. Each action builds a fresh AdminActions with the data folder and returns
 * only its message.
 */
#include "client/ui/main/register_services.h"

#include "client/admin/admin_actions.h"

namespace kantira::ui {

namespace {

const QString kCurrentYear = QStringLiteral("CurrentYear");

} // namespace

int OptionReportingYear::read()
{
    bool ok = false;
    // The stored value is parsed as an integer: "3" reads as 3, and text that is not a number
    // reads as 0.
    const int year = m_options().GetMOOption(kCurrentYear, 0).toString().toInt(&ok);
    return ok ? year : 0;
}

void OptionReportingYear::save(int position)
{
    m_options().SetMOOption(kCurrentYear, position);
}

// The data folder is known only once connected: read at each click.
QString ContextAdministrativeActions::seedDoctors()
{
    return admin::AdminActions(m_context, m_context.DataDir()).seedDoctors().message;
}

QString ContextAdministrativeActions::convertDoctorReferences()
{
    return admin::AdminActions(m_context, m_context.DataDir()).convertDoctorReferences().message;
}

QString ContextAdministrativeActions::applyCorrections()
{
    return admin::AdminActions(m_context, m_context.DataDir()).applyCorrections().message;
}

} // namespace kantira::ui
