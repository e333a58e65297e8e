/*
 * Reads the BIFF8 "Workbook" stream out of a compound file and writes it back. On load it keeps
 * every globals record, the sheet table, and each sheet's bytes cut out raw. Only the first
 * worksheet is parsed, into a Sheet that shares the workbook's SharedStrings and Styles. On save
 * the globals are rewritten in their original order, with the FONT, XF and PALETTE data added
 * through Styles and a freshly built string table spliced in. The substreams follow, and the
 * BOUNDSHEET positions are then patched to where each substream landed. open() replaces all of
 * Contents, and save() works only after an open() succeeded.
 */
#include "client/xls/workbook.h"

#include "client/xls/compound_file.h"
#include "client/xls/record.h"
#include "client/xls/shared_strings.h"
#include "client/xls/sheet.h"
#include "client/xls/styles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace kantira::xls {
namespace {

// File names for the compound-file layer: glib takes UTF-8 on Windows and
// the local encoding elsewhere.
std::string nativeName(const QString& fileName)
{
#ifdef Q_OS_WIN
    return fileName.toUtf8().toStdString();
#else
    return QFile::encodeName(fileName).toStdString();
#endif
}

// Values of a BOF record's first two data fields: the BIFF version, then the substream type.
constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint16_t kGlobalsType = 0x0005;
constexpr std::uint16_t kWorksheetType = 0x0010;

// One BOUNDSHEET record of the globals, kept in file order so that build() can patch the positions
// in the same order.
struct SheetEntry {
    QString name;
    std::uint32_t offset = 0;   // of its BOF in the stream as read
    std::uint8_t type = 0;      // 0 worksheet, 2 chart, 6 VBA module
};

// Adds delta to the absolute stream positions held by a sheet's INDEX record.
void moveIndexPositions(std::string& substream, std::int64_t delta)
{
    // Walks records by their 4-byte header, a 16-bit id followed by a 16-bit data size, and stops
    // quietly at a record that runs past the end.
    std::size_t pos = 0;
    int depth = 0;
    while (pos + 4 <= substream.size()) {
        const std::uint16_t id = xlsGet16(substream, pos);
        const std::size_t size = xlsGet16(substream, pos + 2);
        if (pos + 4 + size > substream.size())
            return;
        // Nested BOF/EOF pairs raise the depth, so only the sheet's own INDEX at depth 1 is
        // changed and the walk ends at the sheet's own EOF.
        if (id == Record::Bof)
            ++depth;
        else if (id == Record::Eof && --depth == 0)
            return;
        else if (id == Record::Index && depth == 1 && size >= 16) {
            // The 32-bit field at data offset 12 is shifted only when it is nonzero, and every
            // 4-byte entry from offset 16 to the record's end is shifted as well.
            const std::size_t d = pos + 4;
            if (const std::uint32_t ibXf = xlsGet32(substream, d + 12))
                xlsSet32(substream, d + 12, static_cast<std::uint32_t>(ibXf + delta));
            for (std::size_t p = d + 16; p + 4 <= d + size; p += 4)
                xlsSet32(substream, p, static_cast<std::uint32_t>(xlsGet32(substream, p) + delta));
        }
        pos += 4 + size;
    }
}

}  // namespace

// State of one open workbook, shared between load() and build(): the compound file keeps every
// other stream for saving, and the strings and styles are passed to the first sheet's constructor.
class Workbook::Contents {
public:
    CompoundFile m_file;
    SharedStrings m_strings;
    Styles m_styles;
    std::vector<Record> m_globals;     // up to and including the globals' EOF
    std::vector<SheetEntry> m_sheets;     // in BOUNDSHEET order
    std::map<std::uint32_t, std::string> m_substreams;  // by offset as read
    // The only sheet parsed; all others are written back from m_substreams byte for byte.
    std::unique_ptr<Sheet> m_first;
    Error m_error;
    bool m_open = false;

    Error load(const std::string& stream);
    std::string build() const;
};

Workbook::Workbook() : m_contents(std::make_unique<Contents>()) {}
Workbook::~Workbook() = default;

bool Workbook::isOpen() const { return m_contents->m_open; }
const Error& Workbook::error() const { return m_contents->m_error; }
QString Workbook::errorString() const { return QString::fromStdString(m_contents->m_error.message); }

QStringList Workbook::sheetNames() const
{
    QStringList names;
    for (const SheetEntry& s : m_contents->m_sheets)
        names << s.name;
    return names;
}

Sheet* Workbook::firstSheet() { return m_contents->m_open ? m_contents->m_first.get() : nullptr; }

int Workbook::open(const QString& fileName)
{
    // A fresh Contents drops everything from an earlier file, so after a failed open isOpen() is
    // false and no old sheet survives.
    m_contents = std::make_unique<Contents>();
    // Opening through QFile first yields the system's readable reason for a missing or locked file
    // before the compound-file layer is used.
    if (QFile probe(fileName); !probe.open(QIODevice::ReadOnly)) {
        m_contents->m_error = Error::of(Error::Code::CannotRead, probe.errorString().toStdString());
        return CannotRead;
    }
    m_contents->m_error = m_contents->m_file.load(nativeName(fileName));
    if (!m_contents->m_error.occurred()) {
        // BIFF8 keeps its records in the "Workbook" stream, and a file with only a "Book" stream
        // is an older format.
        if (const std::string* stream = m_contents->m_file.stream("Workbook"))
            m_contents->m_error = m_contents->load(*stream);
        else if (m_contents->m_file.stream("Book"))
            m_contents->m_error = Error::of(Error::Code::Unsupported, "workbook of an Excel version before 97");
        else
            m_contents->m_error = Error::of(Error::Code::NotWorkbook, "no workbook in the file");
    }
    m_contents->m_open = !m_contents->m_error.occurred();
    // Frees a sheet that was created before its load failed.
    if (!m_contents->m_open)
        m_contents->m_first.reset();
    // The Error code as an int, and these equal the OpenResult values.
    return static_cast<int>(m_contents->m_error.code);
}

Error Workbook::Contents::load(const std::string& stream)
{
    auto damaged = [](const char* message) { return Error::of(Error::Code::Damaged, message); };
    auto unsupported = [](const char* message) { return Error::of(Error::Code::Unsupported, message); };
    // Workbook globals: BOF .. EOF.
    std::size_t pos = 0;
    // Views into the stream of the SST record and its CONTINUE records, given to
    // SharedStrings::parse as one table split into pieces.
    std::vector<std::string_view> sstParts;
    bool inSst = false;
    while (true) {
        if (pos + 4 > stream.size()) {
            return damaged("workbook globals without end");
        }
        Record rec;
        rec.id = xlsGet16(stream, pos);
        const std::size_t size = xlsGet16(stream, pos + 2);
        if (pos + 4 + size > stream.size()) {
            return damaged("truncated record");
        }
        // The record keeps its own copy of the data for rewriting, while the string_view lets the
        // SST pieces avoid a second copy.
        rec.data = stream.substr(pos + 4, size);
        const std::string_view data(stream.data() + pos + 4, size);
        pos += 4 + size;
        // Only the very first record is checked: it must be a BOF carrying the BIFF8 version and
        // the globals type.
        if (m_globals.empty()) {
            if (rec.id != Record::Bof || xlsGet16(rec.data, 0) != kBiff8 || xlsGet16(rec.data, 2) != kGlobalsType) {
                return unsupported("not an Excel 97-2003 workbook");
            }
        }
        // A CONTINUE belongs to the table only while it directly follows the SST or another such
        // CONTINUE; it is not kept in m_globals because build() writes the table anew.
        if (rec.id == Record::Continue && inSst) {
            sstParts.push_back(data);
            continue;  // rebuilt with the table
        }
        inSst = rec.id == Record::Sst;
        switch (rec.id) {
        case Record::FilePass:
            return unsupported("the workbook is password-protected");
        case Record::Font: m_styles.addFont(rec.data); break;
        case Record::Xf: m_styles.addXf(rec.data); break;
        case Record::Palette: m_styles.setPalette(rec.data); break;
        case Record::Sst: sstParts.push_back(data); break;
        case Record::BoundSheet: {
            SheetEntry s;
            s.offset = xlsGet32(rec.data, 0);
            // The byte at data offset 5 is the sheet type, and data shorter than 6 bytes counts as
            // a worksheet.
            s.type = static_cast<std::uint8_t>(rec.data.size() > 5 ? rec.data[5] : 0);
            std::size_t p = 6;
            // The sheet name starts at data offset 6.
            if (!xlsReadString(rec.data, p, true, s.name)) {
                return damaged("bad sheet name");
            }
            m_sheets.push_back(s);
            break;
        }
        default: break;
        }
        // Every globals record, including SST and EXTSST, is kept in order, and build() decides
        // which ones to write again.
        m_globals.push_back(std::move(rec));
        if (m_globals.back().id == Record::Eof)
            break;
    }
    m_styles.markLoaded();
    // A workbook without any SST is accepted and starts with no strings.
    if (!sstParts.empty() && !m_strings.parse(sstParts)) {
        return damaged("damaged shared string table");
    }
    if (m_sheets.empty()) {
        return damaged("the workbook has no sheets");
    }
    // Sheet substreams: each runs from its BOF to the next one's (or the end).
    std::set<std::uint32_t> offsets;
    for (const SheetEntry& s : m_sheets) {
        // Each position must lie after the globals' EOF, leave room for a record header and point
        // at a BOF; equal positions merge in the set.
        if (s.offset < pos || s.offset + 4 > stream.size() || xlsGet16(stream, s.offset) != Record::Bof) {
            return damaged("sheet position outside the workbook");
        }
        offsets.insert(s.offset);
    }
    // A substream runs up to the next larger position: with sheets at 800 and 3000 in a 5000-byte
    // stream, the pieces are [800, 3000) and [3000, 5000).
    for (auto it = offsets.begin(); it != offsets.end(); ++it) {
        const auto next = std::next(it);
        const std::size_t end = next == offsets.end() ? stream.size() : *next;
        m_substreams[*it] = stream.substr(*it, end - *it);
    }
    const SheetEntry& head = m_sheets.front();
    // Offset + 6 skips the 4-byte record header and the 2-byte version, reaching the substream
    // type in the first sheet's BOF.
    if (head.type != 0 || xlsGet16(stream, head.offset + 6) != kWorksheetType) {
        return unsupported("the first sheet is not a worksheet");
    }
    m_first = std::make_unique<Sheet>(m_strings, m_styles);
    // The sheet's own load result becomes the result of open().
    return m_first->load(head.name, m_substreams[head.offset]);
}

std::string Workbook::Contents::build() const
{
    std::string out;
    std::vector<std::size_t> sheetPositionAt;  // where each BOUNDSHEET's offset field sits
    // Indices of the last FONT, XF and STYLE records, or 0 (the BOF) when there is none; added
    // fonts and XFs go right after the last of their kind so their indices follow the template's.
    std::size_t lastFont = 0, lastXf = 0, lastStyle = 0;
    bool hasPalette = false, hasSst = false;
    for (std::size_t i = 0; i < m_globals.size(); ++i) {
        switch (m_globals[i].id) {
        case Record::Font: lastFont = i; break;
        case Record::Xf: lastXf = i; break;
        case Record::Style: lastStyle = i; break;
        case Record::Palette: hasPalette = true; break;
        case Record::Sst: hasSst = true; break;
        default: break;
        }
    }
    // A PALETTE missing from the template is inserted after whichever of the last STYLE and the
    // last XF comes later.
    const std::size_t paletteAfter = lastStyle > lastXf ? lastStyle : lastXf;
    // Passes the table's start position within the output and appends, directly after the table,
    // the second block that build fills in.
    auto appendSst = [&] {
        std::string ext;
        out.append(m_strings.build(static_cast<std::uint32_t>(out.size()), &ext));
        out.append(ext);
    };
    for (std::size_t i = 0; i < m_globals.size(); ++i) {
        const Record& rec = m_globals[i];
        switch (rec.id) {
        case Record::BoundSheet:
            // The + 4 skips the record header, so this is the first 4 data bytes: the sheet's BOF
            // position, patched once the substreams are placed.
            sheetPositionAt.push_back(out.size() + 4);
            xlsAppendRecord(out, rec.id, rec.data);
            break;
        case Record::Palette:
            // The template's palette is replaced only when Styles reports a change.
            xlsAppendRecord(out, rec.id, m_styles.paletteChanged() ? m_styles.paletteRecordData() : rec.data);
            break;
        case Record::Sst:
            appendSst();
            break;
        case Record::ExtSst:
            break;  // written with the table
        case Record::Eof:
            // A template without any SST still gets one, just before the globals' EOF, when
            // strings were added.
            if (!hasSst && m_strings.size() > 0)
                appendSst();
            xlsAppendRecord(out, rec.id, rec.data);
            break;
        default:
            xlsAppendRecord(out, rec.id, rec.data);
            break;
        }
        if (i == lastFont)
            for (std::size_t f = m_styles.originalFontCount(); f < m_styles.fonts().size(); ++f)
                xlsAppendRecord(out, Record::Font, m_styles.fonts()[f]);
        if (i == lastXf)
            for (std::size_t x = m_styles.originalXfCount(); x < m_styles.xfs().size(); ++x)
                xlsAppendRecord(out, Record::Xf, m_styles.xfs()[x]);
        if (i == paletteAfter && !hasPalette && m_styles.paletteChanged())
            xlsAppendRecord(out, Record::Palette, m_styles.paletteRecordData());
    }

    // Maps each substream's position as read to its position in the output; the substreams are
    // written in ascending order of their original positions.
    std::map<std::uint32_t, std::uint32_t> moved;
    for (const auto& [offset, substream] : m_substreams) {
        const auto at = static_cast<std::uint32_t>(out.size());
        moved[offset] = at;
        // The first sheet is rebuilt by Sheet at its new position; the others are copied with
        // their INDEX shifted by the move, e.g. read at 2000 and now at 2150 gives +150.
        if (offset == m_sheets.front().offset) {
            out.append(m_first->build(at));
        } else {
            std::string copy = substream;
            moveIndexPositions(copy, static_cast<std::int64_t>(at) - static_cast<std::int64_t>(offset));
            out.append(copy);
        }
    }
    // m_sheets and sheetPositionAt both follow the BOUNDSHEET order, so entry i patches the i-th
    // BOUNDSHEET.
    for (std::size_t i = 0; i < m_sheets.size() && i < sheetPositionAt.size(); ++i)
        xlsSet32(out, sheetPositionAt[i], moved[m_sheets[i].offset]);
    return out;
}

bool Workbook::save(const QString& fileName)
{
    auto fail = [this](Error::Code code, const QString& message) {
        m_contents->m_error = Error::of(code, message.toStdString());
        return false;
    };
    if (!m_contents->m_open)
        return fail(Error::Code::NotOpen, QStringLiteral("no workbook is open"));
    const QFileInfo target(fileName);
    // The temporary file sits in the target's own directory so the rename stays within one
    // filesystem; its name is the target's name preceded by a dot.
    QTemporaryFile temporary(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!temporary.open())
        return fail(Error::Code::CannotWrite,
                    QStringLiteral("cannot create a file in %1: %2").arg(target.absolutePath(), temporary.errorString()));
    // Only the name is reserved here, because the compound-file layer writes the file by name.
    temporary.close();

    // Copying the loaded compound file keeps all other streams, and only "Workbook" is replaced.
    CompoundFile output = m_contents->m_file;
    output.setStream("Workbook", m_contents->build());
    if (Error written = output.save(nativeName(temporary.fileName())); written.occurred()) {
        m_contents->m_error = std::move(written);
        return false;
    }
    std::error_code ec;
    // UTF-16 paths keep non-ASCII file names intact for std::filesystem.
    std::filesystem::rename(std::filesystem::path(temporary.fileName().toStdU16String()),
                            std::filesystem::path(target.absoluteFilePath().toStdU16String()), ec);
    // On this return the temporary file is still auto-removed, so a failed save leaves no stray
    // file behind.
    if (ec)
        return fail(Error::Code::CannotWrite,
                    QStringLiteral("cannot replace %1: %2").arg(fileName, QString::fromStdString(ec.message())));
    // The file now lives at the target's name, and the temporary object must not try to remove it.
    temporary.setAutoRemove(false);
    // Sets owner read/write plus group and other read, because a QTemporaryFile is created
    // readable by its owner only.
    QFile::setPermissions(target.absoluteFilePath(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // Clears a failure left by an earlier call, as error() promises code None after a success.
    m_contents->m_error = {};
    return true;
}

}  // namespace kantira::xls
