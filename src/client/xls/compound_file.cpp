/*
 * Reads and writes compound (OLE2 structured storage) files through libgsf. load walks the tree
 * depth first into a flat entry list in which each storage comes before its contents; each entry
 * holds the full path, the class id and, for streams, the bytes. save rebuilds the file from that
 * list in order, so it depends on the order load produced. stream and setStream work on top-level
 * streams only and match names without regard to ASCII case.
 */
#include "client/xls/compound_file.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <map>
#include <memory>

namespace kantira::xls {
namespace {

// Deleter for GObject-based libgsf objects; it skips null, so an empty GPtr releases nothing.
struct GObjectUnref {
    void operator()(gpointer p) const
    {
        if (p)
            g_object_unref(p);
    }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* e) const
    {
        if (e)
            g_error_free(e);
    }
};

// gsf_init runs once per process, on the first load or save; the static local's initialisation is
// thread-safe from C++11 on.
void ensureGsf()
{
    static const bool initialised = [] {
        gsf_init();
        return true;
    }();
    (void)initialised;
}

// Takes ownership of the error and frees it; when there is no error, the message is "unknown
// error".
std::string takeMessage(GError* raw)
{
    std::unique_ptr<GError, GErrorFree> err(raw);
    return err ? std::string(err->message) : std::string("unknown error");
}

bool isStorage(GsfInput* child)
{
    // A child counts as a storage when it is an infile whose child count is not negative.
    return GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0;
}

bool readStream(GsfInput* input, std::string& out)
{
    const gsf_off_t size = gsf_input_size(input);
    if (size < 0)
        return false;
    out.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < out.size()) {
        // Reads at most 1 MiB per call: a 2.5 MiB stream takes three reads, of 1, 1 and 0.5 MiB.
        const size_t chunk = std::min<size_t>(out.size() - done, 1 << 20);
        if (!gsf_input_read(input, chunk, reinterpret_cast<guint8*>(out.data() + done)))
            return false;
        done += chunk;
    }
    return true;
}

// prefix holds the path of the storage being walked; a name is pushed before recursing and popped
// after, so on return prefix is as it was.
bool readStorage(GsfInfile* storage, std::vector<std::string>& prefix,
                 std::vector<CompoundFile::Entry>& entries)
{
    const int count = gsf_infile_num_children(storage);
    for (int i = 0; i < count; ++i) {
        GPtr<GsfInput> child(gsf_infile_child_by_index(storage, i));
        const char* name = gsf_infile_name_by_index(storage, i);
        if (!child || !name)
            return false;
        CompoundFile::Entry entry;
        entry.path = prefix;
        entry.path.emplace_back(name);
        if (isStorage(child.get())) {
            entry.isStorage = true;
            if (GSF_IS_INFILE_MSOLE(child.get()))
                entry.hasClassId = gsf_infile_msole_get_class_id(
                    GSF_INFILE_MSOLE(child.get()), entry.classId.data());
            // The storage entry is pushed before its children, so save can create it before
            // anything inside it.
            entries.push_back(entry);
            prefix.emplace_back(name);
            const bool ok = readStorage(GSF_INFILE(child.get()), prefix, entries);
            prefix.pop_back();
            if (!ok)
                return false;
        } else {
            if (!readStream(child.get(), entry.data))
                return false;
            entries.push_back(std::move(entry));
        }
    }
    return true;
}

}  // namespace

Error CompoundFile::load(const std::string& fileName)
{
    ensureGsf();
    // Entries are cleared first, so a failed load leaves no entries from the last file.
    m_entries.clear();
    GError* rawError = nullptr;
    GPtr<GsfInput> input(gsf_input_stdio_new(fileName.c_str(), &rawError));
    if (!input)
        return Error::of(Error::Code::CannotRead, takeMessage(rawError));
    // A file that opens but is not a compound file is reported as NotWorkbook with libgsf's
    // message.
    GPtr<GsfInfile> root(gsf_infile_msole_new(input.get(), &rawError));
    if (!root)
        return Error::of(Error::Code::NotWorkbook, takeMessage(rawError));
    m_hasRootClassId = gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(root.get()), m_rootClassId.data());
    std::vector<std::string> prefix;
    if (!readStorage(root.get(), prefix, m_entries)) {
        m_entries.clear();
        return Error::of(Error::Code::NotWorkbook, "damaged compound file");
    }
    return {};
}

Error CompoundFile::save(const std::string& fileName) const
{
    ensureGsf();
    GError* rawError = nullptr;
    GPtr<GsfOutput> sink(gsf_output_stdio_new(fileName.c_str(), &rawError));
    if (!sink)
        return Error::of(Error::Code::CannotWrite, takeMessage(rawError));
    GPtr<GsfOutfile> root(gsf_outfile_msole_new(sink.get()));
    if (!root)
        return Error::of(Error::Code::CannotWrite, "cannot create compound file");
    if (m_hasRootClassId)
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(root.get()), m_rootClassId.data());

    bool ok = true;
    // Storages stay open until all their children are written; they are
    // closed innermost first.
    std::map<std::vector<std::string>, GPtr<GsfOutput>> storages;
    std::vector<std::vector<std::string>> storageOrder;
    for (const Entry& entry : m_entries) {
        if (entry.path.empty())
            continue;
        // Every name of a path but the last must lead to a storage already created: {"A","B"}
        // needs {"A"} open, otherwise the save stops.
        std::vector<std::string> parentPath(entry.path.begin(), entry.path.end() - 1);
        GsfOutfile* parent = root.get();
        if (!parentPath.empty()) {
            auto it = storages.find(parentPath);
            if (it == storages.end()) {
                ok = false;
                break;
            }
            parent = GSF_OUTFILE(it->second.get());
        }
        GPtr<GsfOutput> child(gsf_outfile_new_child(parent, entry.path.back().c_str(), entry.isStorage));
        if (!child) {
            ok = false;
            break;
        }
        if (entry.isStorage) {
            if (entry.hasClassId && GSF_IS_OUTFILE_MSOLE(child.get()))
                gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(child.get()), entry.classId.data());
            storageOrder.push_back(entry.path);
            storages.emplace(entry.path, std::move(child));
        } else {
            // An empty stream is closed without a write, which leaves a zero-length stream.
            if (!entry.data.empty()
                && !gsf_output_write(child.get(), entry.data.size(),
                                     reinterpret_cast<const guint8*>(entry.data.data())))
                ok = false;
            if (!gsf_output_close(child.get()))
                ok = false;
            if (!ok)
                break;
        }
    }
    // Reverse creation order closes each storage before the storage that holds it, since a parent
    // must already be in the map before its children are created.
    for (auto it = storageOrder.rbegin(); it != storageOrder.rend(); ++it)
        if (!gsf_output_close(storages[*it].get()))
            ok = false;
    if (!gsf_output_close(GSF_OUTPUT(root.get())))
        ok = false;
    if (!gsf_output_is_closed(sink.get()) && !gsf_output_close(sink.get()))
        ok = false;
    if (const GError* sinkError = gsf_output_error(sink.get()); sinkError && ok)
        return Error::of(Error::Code::CannotWrite, sinkError->message);
    if (!ok)
        return Error::of(Error::Code::CannotWrite, "cannot write " + fileName);
    return {};
}

std::string* CompoundFile::stream(const std::string& name)
{
    for (Entry& entry : m_entries)
        if (entry.path.size() == 1 && !entry.isStorage && g_ascii_strcasecmp(entry.path[0].c_str(), name.c_str()) == 0)
            return &entry.data;
    return nullptr;
}

const std::string* CompoundFile::stream(const std::string& name) const
{
    return const_cast<CompoundFile*>(this)->stream(name);
}

void CompoundFile::setStream(const std::string& name, std::string data)
{
    // An existing top-level stream whose name matches in any ASCII case is replaced; it keeps its
    // position and its stored name.
    if (std::string* existing = stream(name)) {
        *existing = std::move(data);
        return;
    }
    Entry entry;
    entry.path = {name};
    entry.data = std::move(data);
    // A new stream goes first in the list: as a top-level entry it needs no parent, and save
    // writes it before every storage.
    m_entries.insert(m_entries.begin(), std::move(entry));
}

}  // namespace kantira::xls
