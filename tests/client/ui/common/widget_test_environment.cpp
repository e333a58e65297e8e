/*
 * Sets up one QApplication that all widget tests share, on Qt's offscreen platform, as a
 * GoogleTest global environment. SetUp writes a JSON file that describes two screens with the
 * rectangles from the header, passes it through "-platform offscreen:configfile=…", and builds the
 * application over argv strings held in members. TearDown destroys the application first and only
 * then deletes the file. A message handler installed before the application exists drops the
 * offscreen plugin's notices about unsupported features.
 */
#include "widget_test_environment.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using kantira::ui::test::kPrimaryScreen;
using kantira::ui::test::kSecondScreen;

// Builds one screen entry; the name is spliced in as is, and the fixed 96 DPI with a device pixel
// ratio of 1 make one logical pixel one device pixel.
std::string screenJson(const char* name, const QRect& r)
{
    return std::string("{\"name\": \"") + name + "\", \"x\": " + std::to_string(r.x()) + ", \"y\": "
           + std::to_string(r.y()) + ", \"width\": " + std::to_string(r.width()) + ", \"height\": "
           + std::to_string(r.height()) + ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}";
}

// The offscreen platform reports every window feature it lacks; keep the
// test output to what matters.
void quietPlatformNotices(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Only messages that begin with this text are dropped; every other message is formatted with
    // Qt's log pattern and written to stderr.
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

class WidgetTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The process ID in the name keeps test processes that run side by side from sharing or
        // deleting each other's file.
        m_config = std::filesystem::temp_directory_path()
                   / ("kantira-ui-screens-" + std::to_string(::getpid()) + ".json");
        // The temporary stream is flushed and closed at the end of this statement, before
        // QApplication reads the file.
        std::ofstream(m_config) << "{\"synchronousWindowSystemEvents\": true, \"screens\": ["
                                << screenJson("primary", kPrimaryScreen) << ", "
                                << screenJson("second", kSecondScreen) << "]}";
        m_platform = "offscreen:configfile=" + m_config.string();
        // argv points into member strings, which must stay alive as long as the QApplication; the
        // list ends with nullptr, and argc counts the three strings before it.
        m_args = {m_program.data(), m_platformFlag.data(), m_platform.data(), nullptr};
        m_argc = 3;
        // Installed before the application is constructed, so the platform's start-up notices are
        // filtered too.
        qInstallMessageHandler(quietPlatformNotices);
        // QApplication keeps a reference to argc, which is why argc is a member and not a local.
        m_app = std::make_unique<QApplication>(m_argc, m_args.data());
    }

    void TearDown() override
    {
        // The application goes before its config file, and it goes inside TearDown, while Qt can
        // still clean up normally.
        m_app.reset();
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing during teardown.
        std::filesystem::remove(m_config, ignored);
    }

private:
    std::filesystem::path m_config;
    std::string m_program = "ui_common_test";
    std::string m_platformFlag = "-platform";
    std::string m_platform;
    std::vector<char*> m_args;
    int m_argc = 0;
    std::unique_ptr<QApplication> m_app;
};

// Registered during static initialisation, so GoogleTest runs SetUp before the first test;
// GoogleTest owns the environment.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

} // namespace
