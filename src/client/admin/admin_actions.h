// The settings page's three administrative actions: seeding the doctors
// directory, converting the cases' doctor references from list positions to
// doctor IDs, and the fixed data corrections. Each runs through a privileged
// client of its own, released when it ends; the user's session on
// RegisterClient is never touched. Failed requests are ignored and the
// action goes on; a missing site data file is reported, and the seeding
// says what it added.
#pragma once

#include "client/admin/site_data.h"
#include "client/core/application_context.h"
#include "client/model/register_client.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace kantira::admin {

// The option of MO 0 that records a finished reference conversion: read as
// positions a second time, the IDs it wrote would be rewritten wrongly.
inline const QString DoctorRefsConvertedOption = QStringLiteral("DoctorRefsConverted");

struct SeedingResult {
    bool directoryRead = false; // false: the directory could not be read, nothing was added
    int missing = 0;            // distinct entries the directory lacked
    int added = 0;              // of those, the ones found there afterwards
    QString cause;              // why the directory could not be read
};
// Adds each entry's doctor unless one with all five values exists, in order;
// the directory is read before and after to tell what was added.
SeedingResult addMissingDoctors(RegisterClient& client, const std::vector<DoctorSeedEntry>& entries);
// What the settings page tells the user of a seeding run.
QString seedingMessage(const SeedingResult& result);

enum class ConversionResult {
    Converted,
    // The conversion had run before: nothing changed.
    AlreadyConverted,
    // Its run could not be recorded (no session, no right): nothing changed.
    NotRecorded,
    // The cases or a doctor list could not be read: nothing changed, nothing
    // recorded.
    NotRead,
};
// Each case's VrachMO (a position from 1 in its organisation's doctors by
// surname, first name and patronymic) and VrachXEB (the same in the
// dispensary's doctors) become the ID of the doctor at that position; 0 or a
// position past the list stays.
ConversionResult convertDoctorPositionsToIds(RegisterClient& client);

// Executes the statements one by one, in order; results are not examined.
void executeCorrections(RegisterClient& client, const QStringList& statements);

struct ActionOutcome {
    bool ran = false;
    // For the user; empty when there is nothing to say. When the action ran,
    // it says what was done.
    QString message;
};

// The actions as the settings page runs them: the site data from
// `dataDir` (ending with a separator), each through its own privileged
// client of `app`.
class AdminActions {
public:
    AdminActions(const ApplicationContext& app, QString dataDir) : m_app(app), m_dataDir(std::move(dataDir)) {}

    // btnAddUser: the seeding list with the service account; the message
    // says how many doctors were added.
    ActionOutcome seedDoctors();
    // Button1 (hidden): the conversion with the administrator account.
    ActionOutcome convertDoctorReferences();
    // Button2 (hidden): the corrections with the service account.
    ActionOutcome applyCorrections();

private:
    const ApplicationContext& m_app;
    QString m_dataDir;
};

} // namespace kantira::admin
