/*
 * Implements two shell services over the application's options and context. The reporting year is
 * read from and written to the organisation option CurrentYear. Each administrative action builds
 * a new admin::AdminActions over the context and its current data folder, then turns the outcome
 * into a report.
 */
#include "client/ui/shell/register_services.h"

#include "client/admin/admin_actions.h"

namespace kantira::ui {

namespace {

const QString kCurrentYear = QStringLiteral("CurrentYear");

} // namespace

int OptionReportingYear::read()
{
    bool ok = false;
    const int year = m_options().GetMOOption(kCurrentYear, 0).toString().toInt(&ok);
    // A missing or non-numeric option makes toInt fail and reads as 0.
    return ok ? year : 0;
}

void OptionReportingYear::save(int position)
{
    m_options().SetMOOption(kCurrentYear, position);
}

namespace {

AdminActionReport reportOf(const admin::ActionOutcome& outcome)
{
    // The report's first field is true when the action did not run.
    return {!outcome.ran, outcome.message};
}

} // namespace

// The data folder is known only once connected: read at each click.
AdminActionReport ContextAdministrativeActions::seedDoctors()
{
    return reportOf(admin::AdminActions(m_context, m_context.DataDir()).seedDoctors());
}

AdminActionReport ContextAdministrativeActions::convertDoctorReferences()
{
    return reportOf(admin::AdminActions(m_context, m_context.DataDir()).convertDoctorReferences());
}

AdminActionReport ContextAdministrativeActions::applyCorrections()
{
    return reportOf(admin::AdminActions(m_context, m_context.DataDir()).applyCorrections());
}

} // namespace kantira::ui
