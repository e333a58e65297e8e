// The main window's services over the register client and the options.
#pragma once

#include "client/core/option_store.h"
#include "client/ui/main/main_window_services.h"

#include <functional>

namespace kantira {
class RegisterClient;
}

namespace kantira::ui {

// List queries through RegisterClient::ExecuteList.
class RegisterListSource : public sql::ListQuerySource {
public:
    explicit RegisterListSource(std::function<RegisterClient*()> client) : m_client(std::move(client)) {}
    std::optional<TableResult> ExecuteList(const QString& sql) override;

private:
    std::function<RegisterClient*()> m_client;
};

// The option "CurrentYear" in the options of the user's organisation.
class OptionReportingYear : public ReportingYearOption {
public:
    explicit OptionReportingYear(std::function<OptionStore()> options) : m_options(std::move(options)) {}
    int read() override;
    void save(int position) override;

private:
    std::function<OptionStore()> m_options;
};

// Errors shown by a function (the message dialog, or stderr in process tests).
class FunctionErrorReporter : public ErrorReporter {
public:
    explicit FunctionErrorReporter(std::function<void(const QString&, const QString&)> show)
        : m_show(std::move(show))
    {
    }
    void showError(const QString& title, const QString& text) override { m_show(title, text); }

private:
    std::function<void(const QString&, const QString&)> m_show;
};

} // namespace kantira::ui
