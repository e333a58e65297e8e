#include "client/ui/main/register_services.h"

#include "client/model/register_client.h"

namespace kantira::ui {

namespace {

const QString kCurrentYear = QStringLiteral("CurrentYear");

} // namespace

std::optional<TableResult> RegisterListSource::ExecuteList(const QString& sql)
{
    RegisterClient* client = m_client ? m_client() : nullptr;
    if (!client)
        return std::nullopt;
    return client->ExecuteList(sql);
}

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
