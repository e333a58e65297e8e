/*
 * Builds a report environment from the application context. The folders, official and organisation
 * are copied at once, while both callbacks keep only a pointer to the context and reach it when a
 * report calls them.
 */
#include "client/reports/report_context.h"

#include "client/core/application_context.h"
#include "client/model/register_list_source.h"

namespace kantira::reports {

ReportEnvironment EnvironmentOf(const ApplicationContext& context)
{
    ReportEnvironment env;
    env.templateDir = context.DataDir();
    env.outputDir = context.ExportDir();
    env.responsibleOfficial = context.installation().responsibleOfficial();
    env.currentMO = static_cast<int>(context.userOrganisation());
    const ApplicationContext* app = &context;
    // Each call builds a new list source that asks the context for its connection lazily and reads
    // on the caller's thread.
    env.fetchList = [app](const QString& sql) {
        return RegisterListSource([app] { return app->connection(); }, RegisterListSource::Reads::CallerThreadOnly)
            .ExecuteList(sql);
    };
    env.openServiceClient = [app] {
        return app->OpenPrivilegedClient(ApplicationContext::PrivilegedAccount::Service);
    };
    return env;
}

}  // namespace kantira::reports
