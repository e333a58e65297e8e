// What the case editor asks of the register: read, add, update and delete
// a case, the duplicate-SNILS notice, and the client its lookups go
// through. The program's store runs over the session's register client;
// tests use a real server and may refuse writes in a subclass.
#pragma once

#include "client/model/recs.h"
#include "client/model/register_error.h"

#include <QString>

#include <functional>
#include <optional>

namespace kantira {

class RegisterClient;

class CaseStore {
public:
    // `client` gives the client in use at each call (nullptr: not connected);
    // `currentMO` the organisation of the logged-in user.
    CaseStore(std::function<RegisterClient*()> client, std::function<qint64()> currentMO);
    virtual ~CaseStore() = default;

    RegisterClient* client() const { return m_client ? m_client() : nullptr; }
    qint64 currentMO() const { return m_currentMO ? m_currentMO() : 0; }

    // The case of that ID; fails with NotFound when the server has none.
    virtual RegisterResult<Recs> readCase(qint64 id);
    // The new ID.
    virtual RegisterResult<qint64> addCase(Recs& record);
    // Every simple field.
    virtual RegisterResult<void> updateCase(Recs& record);
    // The case and its drug records (RecsLS rows whose Source it is): all
    // of them or, when the register refuses any part, none.
    RegisterResult<void> deleteCaseWithDrugs(qint64 id);
    // "" when no case holds the SNILS.
    virtual QString sameSnilsNotice(const QString& snils);

protected:
    // The case's own row, once its drug records are gone.
    virtual RegisterResult<void> deleteCaseRow(RegisterClient& client, qint64 id);

private:
    std::function<RegisterClient*()> m_client;
    std::function<qint64()> m_currentMO;
};

} // namespace kantira
