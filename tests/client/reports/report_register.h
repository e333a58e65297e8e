// A real register server holding a small fixture register for the report
// tests, filled through the protocol: three organisations (two share a
// name), doctors, dictionaries, drugs and cases created around April 2018
// with their drug records. Also a program folder with the shipped templates.
#pragma once

#include "client/core/application_context.h"
#include "client/model/register_client.h"
#include "client/reports/report_environment.h"
#include "common/date_value.h"
#include "../model/register_test_server.h"

#include <QTemporaryDir>

#include <memory>

namespace kantira::reports::test {

// A whole local day as a date value.
inline DateValue day(int y, int m, int d)
{
    return DateValue(calendarToDateValue(CalendarTime{y, m, d, 0, 0, 0}));
}

class ReportRegister {
public:
    // Accounts of the fixture: a pharmacist, and a user of organisation A.
    static inline const QString PharmacistLogin = QStringLiteral("ПРОВИЗОР");
    static inline const QString PharmacistPassword = QStringLiteral("СЕКРЕТ-1");
    static inline const QString MOUserLogin = QStringLiteral("ПОЛИКЛИНИКА");
    static inline const QString MOUserPassword = QStringLiteral("ПАРОЛЬ-2");
    static inline const QString Official = QStringLiteral("Иванова И. И.");

    ReportRegister();

    kantira::test::RegisterTestServer& server() { return m_server; }
    // Installation settings for this server (service account, official).
    InstallationSettings settings() const;
    // A program folder holding data/ with the shipped templates.
    const QString& programDir() const { return m_programDir; }

    // A context connected and logged in with `role`'s fixture account.
    std::unique_ptr<ApplicationContext> login(UserRole role);

    qint64 moA = 0, moB = 0, moC = 0;

private:
    void fill();

    kantira::test::RegisterTestServer m_server;
    QTemporaryDir m_folder;
    QString m_programDir;
};

}  // namespace kantira::reports::test
