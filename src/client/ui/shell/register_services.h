// The main window's services over the options and the message dialog; the
// list queries go through kantira::RegisterListSource (client/model).
#pragma once

#include "client/core/application_context.h"
#include "client/core/option_store.h"
#include "client/model/register_list_source.h"
#include "client/ui/shell_contract/main_window_services.h"

#include <functional>

namespace kantira::ui {

// The option "CurrentYear" in the options of the user's organisation.
class OptionReportingYear : public ReportingYearOption {
public:
    explicit OptionReportingYear(std::function<OptionStore()> options) : m_options(std::move(options)) {}
    int read() override;
    void save(int position) override;

private:
    std::function<OptionStore()> m_options;
};

// The administrative actions of client/admin with the site data of the
// data folder, each through its own privileged client of `context`.
class ContextAdministrativeActions : public AdministrativeActions {
public:
    explicit ContextAdministrativeActions(const ApplicationContext& context) : m_context(context) {}
    AdminActionReport seedDoctors() override;
    AdminActionReport convertDoctorReferences() override;
    AdminActionReport applyCorrections() override;

private:
    const ApplicationContext& m_context;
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

// The message dialog through a function (the dialog, or stderr in process tests).
class FunctionModalMessages : public ModalMessages {
public:
    using ShowFunction = std::function<ModalAnswer(MessageKind, const QString&, const QString&)>;
    explicit FunctionModalMessages(ShowFunction show) : m_show(std::move(show)) {}
    ModalAnswer ShowModalForm(MessageKind kind, const QString& title, const QString& text) override
    {
        return m_show(kind, title, text);
    }

private:
    ShowFunction m_show;
};

} // namespace kantira::ui
