#include "client/reports/report_context.h"

#include "client/core/application_context.h"

namespace kantira::reports {

ReportEnvironment EnvironmentOf(const ApplicationContext& context)
{
    ReportEnvironment env;
    env.templateDir = context.DataDir();
    env.outputDir = context.ExportDir();
    env.responsibleOfficial = context.installation().responsibleOfficial();
    env.currentMO = static_cast<int>(context.userOrganisation());
    const ApplicationContext* app = &context;
    env.fetchList = [app](const QString& sql) -> std::optional<TableResult> {
        RegisterClient* client = app->connection();
        return client ? optionalOf(client->ExecuteList(sql)) : std::nullopt;
    };
    env.openServiceClient = [app] {
        return app->OpenPrivilegedClient(ApplicationContext::PrivilegedAccount::Service);
    };
    return env;
}

}  // namespace kantira::reports
