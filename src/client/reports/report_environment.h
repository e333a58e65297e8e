#pragma once

// What a report needs from the program around it, and what it gives back.
// Nothing here touches widgets: the Export and Statistics pages and the
// command-line exporter each fill an environment their own way.

#include "client/query/list_query.h"
#include "common/table_result.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kantira {
class RegisterClient;
}

namespace kantira::reports {

struct ReportEnvironment {
    QString templateDir;          // templates; ends in a separator
    QString outputDir;            // saved files; ends in a separator
    QString responsibleOfficial;  // column P of the prescription list
    int currentMO = 0;            // the user's organisation (0 for a pharmacist)
    // The list query of the user's own session; why it failed otherwise.
    std::function<query::ListAnswer(const QString& sql)> fetchList;
    // A client with a session of the service account, for the statistics;
    // it is released (its session closed) when the report ends.
    std::function<std::unique_ptr<RegisterClient>()> openServiceClient;
    // Shows a message to the user (the template message).
    std::function<void(const QString& text)> showMessage;
    // Rows written of rows received, now and then while a report writes and
    // once at the end; a page repaints from it.
    std::function<void(int written, int received)> progress;
    // The day in the saved file's name (dd.mm.yyyy); today when empty.
    QString outputDate;
};

struct ReportResult {
    enum class Status {
        Saved,           // fileName holds the saved file
        NoData,          // the query matched nothing
        QueryFailed,     // the query failed: message says why
        TemplateFailed,  // the template could not be opened (already shown)
        TooManyRows,     // more rows than one sheet holds: message says so
        SaveFailed,      // message holds the path and the reason
    };
    Status status = Status::NoData;
    QString fileName;  // the saved file (Saved), or the file that could not be written
    QString message;   // for QueryFailed, TooManyRows and SaveFailed
    int rows = 0;      // data rows written

    bool fileSaved() const { return status == Status::Saved; }
    static ReportResult of(Status s, QString file = {}, QString text = {})
    {
        ReportResult r;
        r.status = s;
        r.fileName = std::move(file);
        r.message = std::move(text);
        return r;
    }
};

// The words the runner shows when a report saved nothing.
inline constexpr char16_t kNoDataText[] = u"Данные отсутствуют";

// What the user is told for a result that saved nothing: kNoDataText (with
// the cause beneath it when the query failed), or the message of a report
// that could not be written.
QString FailureText(const ReportResult& result);

}  // namespace kantira::reports
