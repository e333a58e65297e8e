// The layers below the user interface stay free of it: no file under
// src/common, src/server or src/client/{core,model,sql,reports,export,admin} includes a
// QtGui or QtWidgets header or a header of the client's ui or platform
// folders; src/common and src/server include no Qt header at all. Without
// this test only the link step of a program without widgets would notice.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Qt's module header folders, empty when Qt was not found at configure time.
const fs::path kQtCore = KANTIRA_QT_CORE_DIR;
const fs::path kQtGui = KANTIRA_QT_GUI_DIR;
const fs::path kQtWidgets = KANTIRA_QT_WIDGETS_DIR;

bool inModule(const fs::path& moduleDir, const std::string& header)
{
    return !moduleDir.empty() && fs::is_regular_file(moduleDir / header);
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// What is wrong with including `header` from a file of a layer without
// widgets; nullopt when nothing is.
std::optional<std::string> widgetInclude(const std::string& header, bool qtFree)
{
    if (startsWith(header, "client/ui/") || startsWith(header, "client/platform/"))
        return "a header of the user interface";
    const bool bare = header.find('/') == std::string::npos;
    for (const char* module : {"QtGui", "QtWidgets", "QtOpenGL", "QtOpenGLWidgets"}) {
        if (header == module || startsWith(header, std::string(module) + "/"))
            return std::string("a ") + module + " header";
    }
    if (bare && !inModule(kQtCore, header)) {
        if (inModule(kQtGui, header))
            return "a QtGui header";
        if (inModule(kQtWidgets, header))
            return "a QtWidgets header";
    }
    if (qtFree && (startsWith(header, "Qt") || (bare && inModule(kQtCore, header))))
        return "a Qt header";
    return std::nullopt;
}

std::vector<std::string> includesOf(const fs::path& file)
{
    static const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    std::vector<std::string> out;
    std::ifstream in(file);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, include))
            out.push_back(m[1]);
    }
    return out;
}

TEST(Layering, DetectsWidgetHeaders)
{
    struct Case {
        const char* header;
        bool qtFree;
        bool flagged;
    };
    std::vector<Case> cases = {
        {"QtWidgets/QWidget", false, true},
        {"QtGui/qcolor.h", false, true},
        {"QtWidgets", false, true},
        {"QtCore/QString", false, false},
        {"client/ui/common/animation.h", false, true},
        {"client/platform/keyboard_layout.h", false, true},
        {"client/sql/query_builder.h", false, false},
        {"common/schema.h", true, false},
        {"vector", true, false},
        {"QtCore/QString", true, true},
    };
    if (!kQtCore.empty()) {
        cases.push_back({"QColor", false, true});
        cases.push_back({"QFont", false, true});
        cases.push_back({"QTableView", false, true});
        cases.push_back({"QString", false, false});
        cases.push_back({"QLocale", false, false});
        cases.push_back({"QString", true, true});
    }
    for (const Case& c : cases)
        EXPECT_EQ(widgetInclude(c.header, c.qtFree).has_value(), c.flagged) << c.header;
}

TEST(Layering, NoWidgetHeadersBelowTheUserInterface)
{
    const fs::path src = fs::path(KANTIRA_SOURCE_DIR) / "src";
    struct Layer {
        const char* folder;
        bool qtFree;
    };
    const Layer layers[] = {{"common", true},       {"server", true},      {"client/core", false},
                            {"client/model", false}, {"client/sql", false}, {"client/reports", false},
                            {"client/export", false}, {"client/admin", false}};
    int files = 0;
    for (const Layer& layer : layers) {
        const fs::path dir = src / layer.folder;
        ASSERT_TRUE(fs::is_directory(dir)) << dir;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
                continue;
            ++files;
            for (const std::string& header : includesOf(entry.path())) {
                if (const auto why = widgetInclude(header, layer.qtFree))
                    ADD_FAILURE() << entry.path().lexically_relative(src) << " includes <" << header << ">: " << *why;
            }
        }
    }
    EXPECT_GT(files, 50); // the folders were found and read
}

} // namespace
