// The layers below the user interface stay free of it: no file under
// src/common, src/server or src/client/{input,query,xls,model,core,reports,
// export,admin} includes a QtGui or QtWidgets header or a header of the
// client's ui or platform folders; src/common and src/server include no Qt
// header at all. Without this test only the link step of a program without
// widgets would notice. Among the client's libraries, and among the
// server's, no folder includes a header of a folder above it or beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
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

// An empty folder, when Qt was not found, matches no header, so bare names are then judged only by
// their spelling.
bool inModule(const fs::path& moduleDir, const std::string& header)
{
    return !moduleDir.empty() && fs::is_regular_file(moduleDir / header);
}

// A text shorter than the prefix compares unequal and gives false.
bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// What is wrong with including `header` from a file of a layer without
// widgets; nullopt when nothing is.
std::optional<std::string> widgetInclude(const std::string& header, bool qtFree)
{
    // Headers of the ui and platform folders are refused in every checked layer, whether or not it
    // may use Qt.
    if (startsWith(header, "client/ui/") || startsWith(header, "client/platform/"))
        return "a header of the user interface";
    // A bare name has no slash, such as "QColor" or "vector", and can only be placed by looking in
    // Qt's header folders.
    const bool bare = header.find('/') == std::string::npos;
    for (const char* module : {"QtGui", "QtWidgets", "QtOpenGL", "QtOpenGLWidgets"}) {
        // Matches the module's own header and any path inside it, but not a longer name such as
        // "QtGuiX/...".
        if (header == module || startsWith(header, std::string(module) + "/"))
            return std::string("a ") + module + " header";
    }
    // A bare name found in QtCore passes even when QtGui or QtWidgets also holds a file of that
    // name; "QString" passes while "QColor", only in QtGui, does not.
    if (bare && !inModule(kQtCore, header)) {
        if (inModule(kQtGui, header))
            return "a QtGui header";
        if (inModule(kQtWidgets, header))
            return "a QtWidgets header";
    }
    // Layers kept free of Qt also refuse every "Qt..." path and the bare QtCore names.
    if (qtFree && (startsWith(header, "Qt") || (bare && inModule(kQtCore, header))))
        return "a Qt header";
    return std::nullopt;
}

std::vector<std::string> includesOf(const fs::path& file)
{
    // Captures the text between the opening < or " and the closing one; spaces are allowed around
    // "#" and after "include".
    static const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    std::vector<std::string> out;
    // A file that cannot be opened yields no lines and so no includes.
    std::ifstream in(file);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, include))
            out.push_back(m[1]);
    }
    return out;
}

// The .h and .cpp files below `dir`.
std::vector<fs::path> sourceFilesBelow(const fs::path& dir)
{
    std::vector<fs::path> out;
    // The iterator throws on a missing folder, so each caller asserts that the folder exists
    // first.
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp"))
            out.push_back(entry.path());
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
        {"client/query/query_builder.h", false, false},
        {"common/schema.h", true, false},
        {"vector", true, false},
        {"QtCore/QString", true, true},
    };
    // The bare-name cases need Qt's header folders and only run when they were found at configure
    // time.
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
    // Only common and server must be free of Qt; the client layers may use QtCore but not widgets.
    const Layer layers[] = {{"common", true},         {"server", true},         {"client/input", false},
                            {"client/query", false},  {"client/xls", false},    {"client/model", false},
                            {"client/core", false},   {"client/reports", false}, {"client/export", false},
                            {"client/admin", false}};
    int files = 0;
    for (const Layer& layer : layers) {
        const fs::path dir = src / layer.folder;
        ASSERT_TRUE(fs::is_directory(dir)) << dir;
        for (const fs::path& file : sourceFilesBelow(dir)) {
            ++files;
            for (const std::string& header : includesOf(file)) {
                if (const auto why = widgetInclude(header, layer.qtFree))
                    ADD_FAILURE() << file.lexically_relative(src) << " includes <" << header << ">: " << *why;
            }
        }
    }
    // A low count means folders were moved or misnamed and the scan checked almost nothing.
    EXPECT_GT(files, 50); // the folders were found and read
}

// The client's folders, each with the folders it may include besides its
// own. The main window's folders stand on the shell's contract: the list
// below the case pages, the tool pages beside them, the shell on top.
const std::map<std::string, std::vector<std::string>>& clientLayers()
{
    // What the window's folders may use below the user interface.
    static const std::vector<std::string> belowWindow = {"ui/common", "platform", "admin", "reports", "xls",
                                                         "core",      "model",    "query", "input"};
    // Takes the extra folders by value and adds the folders below the window to that copy.
    const auto with = [](std::vector<std::string> above) {
        above.insert(above.end(), belowWindow.begin(), belowWindow.end());
        return above;
    };
    // Each list must spell out every folder it may use, not just the next one down, because
    // upwardInclude checks plain membership and follows no chain; model, for one, names both query
    // and input.
    static const std::map<std::string, std::vector<std::string>> layers = {
        {"input", {}},
        {"xls", {}},
        {"platform", {}},
        {"query", {"input"}},
        {"model", {"query", "input"}},
        {"core", {"model", "query", "input"}},
        {"admin", {"core", "model", "query", "input"}},
        {"reports", {"xls", "core", "model", "query", "input"}},
        {"export", {"reports", "xls", "core", "model", "query", "input"}},
        {"ui/common", {"platform", "core", "model", "query", "input"}},
        {"ui/shell_contract", with({})},
        {"ui/list", with({"ui/shell_contract"})},
        {"ui/case", with({"ui/list", "ui/shell_contract"})},
        {"ui/tools", with({"ui/shell_contract"})},
        {"ui/shell", with({"ui/case", "ui/tools", "ui/list", "ui/shell_contract"})},
    };
    return layers;
}

// What is wrong with a file of src/client/<folder> including `header`;
// nullopt when nothing is.
std::optional<std::string> upwardInclude(const std::string& folder, const std::string& header)
{
    // Any server header is refused in every client folder.
    if (startsWith(header, "server/"))
        return "a header of the server";
    // Headers outside src/client, such as common/, Qt or the standard library, are not this
    // check's concern.
    if (!startsWith(header, "client/"))
        return std::nullopt;
    // A folder of the client, or of its user interface (ui/common, ui/list ...).
    std::string target = header.substr(7, header.find('/', 7) - 7);
    if (target == "ui")
        target = header.substr(7, header.find('/', 10) - 7);
    const auto layer = clientLayers().find(folder);
    // A folder may include its own headers, and a folder missing from the map is never flagged, as
    // the "ui" case below shows.
    if (target == folder || layer == clientLayers().end())
        return std::nullopt;
    const std::vector<std::string>& below = layer->second;
    if (std::find(below.begin(), below.end(), target) != below.end())
        return std::nullopt;
    return "client/" + target + " is not below client/" + folder;
}

TEST(Layering, DetectsIncludesThatReachUp)
{
    struct Case {
        const char* folder;
        const char* header;
        bool flagged;
    };
    const Case cases[] = {
        {"input", "client/input/snils.h", false},
        {"input", "client/query/list_query.h", true},
        {"input", "common/table_result.h", false},
        {"query", "client/input/text_trim.h", false},
        {"query", "client/model/case_store.h", true},
        {"xls", "client/reports/report_writer.h", true},
        {"xls", "client/input/date_text.h", true},
        {"model", "client/query/inline_parameter.h", false},
        {"model", "client/core/application_context.h", true},
        {"reports", "client/xls/sheet.h", false},
        {"reports", "client/export/export_options.h", true},
        {"core", "server/http/request_router.h", true},
        {"ui", "client/reports/report_runner.h", false},
        {"platform", "client/ui/common/animation.h", true},
        {"ui/common", "client/ui/common/animation.h", false},
        {"ui/common", "client/ui/shell/main_window.h", true},
        {"ui/common", "client/reports/report_runner.h", true},
        {"ui/shell_contract", "client/ui/common/animation.h", false},
        {"ui/shell_contract", "client/ui/list/list_page.h", true},
        {"ui/list", "client/ui/shell_contract/shell_page.h", false},
        {"ui/list", "client/ui/case/case_editor.h", true},
        {"ui/case", "client/ui/list/list_page.h", false},
        {"ui/case", "client/ui/tools/export_page.h", true},
        {"ui/tools", "client/ui/case/case_editor.h", true},
        {"ui/tools", "client/ui/shell/main_window.h", true},
        {"ui/shell", "client/ui/case/case_editor.h", false},
        {"ui/shell", "client/export/export_options.h", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(upwardInclude(c.folder, c.header).has_value(), c.flagged) << c.folder << " -> " << c.header;
}

TEST(Layering, ClientFoldersIncludeOnlyFoldersBelowThem)
{
    const fs::path client = fs::path(KANTIRA_SOURCE_DIR) / "src" / "client";
    // Each listed folder must exist and hold source files, so a renamed folder fails instead of
    // being skipped.
    for (const auto& layer : clientLayers()) {
        const std::string& folder = layer.first;
        const fs::path dir = client / folder;
        ASSERT_TRUE(fs::is_directory(dir)) << dir;
        const std::vector<fs::path> files = sourceFilesBelow(dir);
        EXPECT_FALSE(files.empty()) << folder;
        for (const fs::path& file : files) {
            for (const std::string& header : includesOf(file)) {
                if (const auto why = upwardInclude(folder, header))
                    ADD_FAILURE() << file.lexically_relative(client) << " includes <" << header << ">: " << *why;
            }
        }
    }
}

// The server's folders, each with the folders it may include besides its
// own; the program's commands at the top of src/server may include all.
const std::map<std::string, std::vector<std::string>>& serverLayers()
{
    // answer and security use no other server folder, storage builds on both, and http on all
    // three.
    static const std::map<std::string, std::vector<std::string>> layers = {
        {"answer", {}},
        {"security", {}},
        {"storage", {"answer", "security"}},
        {"http", {"storage", "security", "answer"}},
    };
    return layers;
}

// What is wrong with a file of src/server/<folder> including `header`;
// nullopt when nothing is.
std::optional<std::string> upwardServerInclude(const std::string& folder, const std::string& header)
{
    // Any client header is refused in every server folder.
    if (startsWith(header, "client/"))
        return "a header of the client";
    if (!startsWith(header, "server/"))
        return std::nullopt;
    // 7 is the length of "server/"; no slash after it means a header at the top of src/server,
    // such as "server/command_line.h", which no folder may include.
    const std::size_t slash = header.find('/', 7);
    if (slash == std::string::npos)
        return "the server's commands are not below server/" + folder;
    const std::string target = header.substr(7, slash - 7);
    if (target == folder)
        return std::nullopt;
    // Callers pass only keys of serverLayers(), so the lookup always finds an entry.
    const auto layer = serverLayers().find(folder);
    const std::vector<std::string>& below = layer->second;
    if (std::find(below.begin(), below.end(), target) != below.end())
        return std::nullopt;
    return "server/" + target + " is not below server/" + folder;
}

TEST(Layering, DetectsServerIncludesThatReachUp)
{
    struct Case {
        const char* folder;
        const char* header;
        bool flagged;
    };
    const Case cases[] = {
        {"answer", "server/answer/block_body.h", false},
        {"answer", "server/http/work_queue.h", true},
        {"answer", "server/storage/sql_runner.h", true},
        {"answer", "server/security/account.h", true},
        {"security", "server/storage/record_store.h", true},
        {"security", "server/answer/json_text.h", true},
        {"storage", "server/answer/list_cache.h", false},
        {"storage", "server/security/access_rights.h", false},
        {"storage", "server/http/http_message.h", true},
        {"storage", "server/command_line.h", true},
        {"http", "server/storage/record_store.h", false},
        {"http", "server/server_commands.h", true},
        {"http", "client/model/register_client.h", true},
        {"http", "common/schema.h", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(upwardServerInclude(c.folder, c.header).has_value(), c.flagged) << c.folder << " -> " << c.header;
}

TEST(Layering, ServerFoldersIncludeOnlyFoldersBelowThem)
{
    const fs::path server = fs::path(KANTIRA_SOURCE_DIR) / "src" / "server";
    for (const auto& layer : serverLayers()) {
        const std::string& folder = layer.first;
        const fs::path dir = server / folder;
        ASSERT_TRUE(fs::is_directory(dir)) << dir;
        const std::vector<fs::path> files = sourceFilesBelow(dir);
        EXPECT_FALSE(files.empty()) << folder;
        for (const fs::path& file : files) {
            for (const std::string& header : includesOf(file)) {
                if (const auto why = upwardServerInclude(folder, header))
                    ADD_FAILURE() << file.lexically_relative(server) << " includes <" << header << ">: " << *why;
            }
        }
    }
    // The top folder holds only the program's commands.
    for (const auto& entry : fs::directory_iterator(server)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) {
            for (const std::string& header : includesOf(entry.path()))
                EXPECT_FALSE(startsWith(header, "client/")) << entry.path().filename() << " includes <" << header << ">";
        }
    }
}

} // namespace
