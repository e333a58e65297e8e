#pragma once

// A report environment over the program's application context: the user's
// session for the lists, the service account for the statistics, the
// working folders and the installation's responsible official.

#include "client/reports/report_environment.h"

namespace kantira {
class ApplicationContext;
}

namespace kantira::reports {

// The context must outlive the environment; the callbacks the caller wants
// (messages, progress) are set on the result.
ReportEnvironment EnvironmentOf(const ApplicationContext& context);

}  // namespace kantira::reports
