#include "client/ui/main/register_services.h"

namespace kantira::ui {

namespace {

const QString kCurrentYear = QStringLiteral("CurrentYear");

} // namespace

int OptionReportingYear::read()
{
    bool ok = false;
    const int year = m_options().GetMOOption(kCurrentYear, 0).toString().toInt(&ok);
    return ok ? year : 0;
}

void OptionReportingYear::save(int position)
{
    m_options().SetMOOption(kCurrentYear, position);
}

} // namespace kantira::ui
