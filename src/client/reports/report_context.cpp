#include "client/reports/report_context.h"

#include "client/core/application_context.h"
#include "client/model/register_list_source.h"

namespace kantira::reports {

ReportEnvironment EnvironmentOf(const ApplicationContext& context)
{
    ReportEnvironment env;
    env.dataDir = context.DataDir();
    env.exportDir = context.ExportDir();
    env.responsibleOfficial = context.settings().responsibleOfficial();
    env.currentMO = static_cast<int>(context.userOrganisation());
    const ApplicationContext* app = &context;
    env.fetchList = [app](const QString& sql) {
        return RegisterListSource([app] { return app->registerClient(); }, RegisterListSource::Reads::CallerThreadOnly)
            .ExecuteList(sql);
    };
    env.openServiceClient = [app] {
        return app->OpenPrivilegedClient(ApplicationContext::PrivilegedAccount::Service);
    };
    return env;
}

}  // namespace kantira::reports
