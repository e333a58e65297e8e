/*
 * Keeps one register row as a QVariant per declared field, each held in the type its FieldKind
 * fixes. Values come in through typed setters, text, JSON or a list row. Every field write ends in
 * setFieldValue, which coerces to that type, or in emptyValue for null input, so getters can
 * convert without checking. Lookups go through TableDef::fieldIndex, and an unknown name is
 * skipped rather than reported.
 */
#include "register_record.h"

#include "common/date_value.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace kantira {

namespace {

// Every member dereferences m_table, so an unknown name stops the program here rather than later.
const TableDef& tableOrAbort(std::string_view name)
{
    const TableDef* t = findTable(name);
    if (!t)
        std::abort(); // a record of a table the model does not have
    return *t;
}

} // namespace

RegisterRecord::RegisterRecord(std::string_view table) : RegisterRecord(tableOrAbort(table)) {}

RegisterRecord::RegisterRecord(const TableDef& table) : m_table(&table)
{
    // Gives m_values one empty value per field, so positions match the table's fields from the
    // start.
    clear();
}

// These are the same types setFieldValue stores, so a fresh field and a written one share a
// QVariant type; a Date starts as day 0.0.
QVariant RegisterRecord::emptyValue(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Text:
        return QString();
    case FieldKind::Integer:
    case FieldKind::Enumeration:
    case FieldKind::Reference:
        return qint64(0);
    case FieldKind::Date:
        return 0.0;
    case FieldKind::PackedTime:
        return quint64(0);
    case FieldKind::Blob:
        return QByteArray();
    }
    return {};
}

void RegisterRecord::clear()
{
    m_id = 0;
    m_values.clear();
    m_values.reserve(m_table->fields.size());
    for (const FieldDef& f : m_table->fields)
        m_values.push_back(emptyValue(f.kind));
}

QString RegisterRecord::text(std::string_view field) const
{
    const int i = m_table->fieldIndex(field);
    // A negative index means there is no such field. Otherwise QVariant converts, so an Integer
    // field holding 42, read as text, gives "42".
    return i < 0 ? QString() : m_values[std::size_t(i)].toString();
}

qint64 RegisterRecord::integer(std::string_view field) const
{
    const int i = m_table->fieldIndex(field);
    return i < 0 ? 0 : m_values[std::size_t(i)].toLongLong();
}

DateValue RegisterRecord::date(std::string_view field) const
{
    const int i = m_table->fieldIndex(field);
    // The stored double is the day number, because setDate stores value.days().
    return i < 0 ? DateValue() : DateValue(m_values[std::size_t(i)].toDouble());
}

quint64 RegisterRecord::packedTimeOf(std::string_view field) const
{
    const int i = m_table->fieldIndex(field);
    return i < 0 ? 0 : m_values[std::size_t(i)].toULongLong();
}

void RegisterRecord::setFieldValue(int fieldIndex, const QVariant& value)
{
    // An out-of-range index is ignored. This is how an unknown name, passed in as fieldIndex -1,
    // is dropped.
    if (fieldIndex < 0 || std::size_t(fieldIndex) >= m_values.size())
        return;
    // Keep each field in its kind's type whatever the caller passed.
    switch (m_table->fields[std::size_t(fieldIndex)].kind) {
    case FieldKind::Text:
        m_values[std::size_t(fieldIndex)] = value.toString();
        break;
    case FieldKind::Integer:
    case FieldKind::Enumeration:
    case FieldKind::Reference:
        m_values[std::size_t(fieldIndex)] = value.toLongLong();
        break;
    case FieldKind::Date:
        m_values[std::size_t(fieldIndex)] = value.toDouble();
        break;
    case FieldKind::PackedTime:
        m_values[std::size_t(fieldIndex)] = value.toULongLong();
        break;
    case FieldKind::Blob:
        m_values[std::size_t(fieldIndex)] = value.toByteArray();
        break;
    }
}

void RegisterRecord::setText(std::string_view field, const QString& value)
{
    setFieldValue(m_table->fieldIndex(field), value);
}

void RegisterRecord::setInteger(std::string_view field, qint64 value)
{
    setFieldValue(m_table->fieldIndex(field), value);
}

void RegisterRecord::setDate(std::string_view field, DateValue value)
{
    setFieldValue(m_table->fieldIndex(field), value.days());
}

void RegisterRecord::setPackedTime(std::string_view field, quint64 value)
{
    setFieldValue(m_table->fieldIndex(field), value);
}

void RegisterRecord::setFromText(int fieldIndex, const QString& text)
{
    if (fieldIndex < 0 || std::size_t(fieldIndex) >= m_values.size())
        return;
    switch (m_table->fields[std::size_t(fieldIndex)].kind) {
    case FieldKind::Text:
        setFieldValue(fieldIndex, text);
        break;
    case FieldKind::Integer:
    case FieldKind::Enumeration:
    case FieldKind::Reference:
    case FieldKind::PackedTime: {
        bool ok = false;
        // Text that toLongLong rejects, such as "12a", stores 0 instead of keeping the old value.
        // PackedTime is also parsed as signed here.
        const qint64 v = text.toLongLong(&ok);
        setFieldValue(fieldIndex, ok ? v : 0);
        break;
    }
    case FieldKind::Date: {
        const QByteArray utf8 = text.toUtf8();
        // Text that isn't ISO 8601 gives nullopt and so day 0.0, the same as an empty date.
        setFieldValue(fieldIndex, isoToDateValue(std::string_view(utf8.constData(), std::size_t(utf8.size())))
                                 .value_or(0.0));
        break;
    }
    case FieldKind::Blob:
        break;
    }
}

nlohmann::ordered_json RegisterRecord::toJson(const std::vector<std::string>& onlyFields) const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < m_table->fields.size(); ++i) {
        const FieldDef& f = m_table->fields[i];
        if (!m_table->isSimple(f))
            continue;
        // An empty list means every simple field. Otherwise the names are matched linearly and
        // case-insensitively, so "fam" selects Fam.
        if (!onlyFields.empty()) {
            bool wanted = false;
            for (const std::string& name : onlyFields)
                wanted = wanted || equalsIgnoreCase(name, f.name);
            if (!wanted)
                continue;
        }
        const std::string key(f.name);
        const QVariant& v = m_values[i];
        switch (f.kind) {
        case FieldKind::Text:
            out[key] = v.toString().toStdString();
            break;
        case FieldKind::Integer:
        case FieldKind::Enumeration:
        case FieldKind::Reference:
            out[key] = v.toLongLong();
            break;
        case FieldKind::PackedTime:
            out[key] = v.toULongLong();
            break;
        case FieldKind::Date:
            out[key] = dateValueToIso(v.toDouble());
            break;
        case FieldKind::Blob:
            break;
        }
    }
    return out;
}

void RegisterRecord::setFromJson(int fieldIndex, const nlohmann::json& v)
{
    // There is no bounds check here: the caller must pass an index already checked by fieldIndex,
    // as fromJson does.
    const FieldKind kind = m_table->fields[std::size_t(fieldIndex)].kind;
    // JSON null resets the field to its empty value instead of leaving it as it was.
    if (v.is_null()) {
        m_values[std::size_t(fieldIndex)] = emptyValue(kind);
        return;
    }
    switch (kind) {
    case FieldKind::Text:
        if (v.is_string())
            setFieldValue(fieldIndex, QString::fromStdString(v.get<std::string>()));
        else
            setFieldValue(fieldIndex, QString::fromStdString(v.dump()));
        break;
    case FieldKind::Integer:
    case FieldKind::Enumeration:
    case FieldKind::Reference:
        // Doubles are truncated toward zero (3.9 gives 3), and numeric strings go through
        // setFromText. Any other type leaves the field unchanged.
        if (v.is_number_integer())
            setFieldValue(fieldIndex, v.get<qint64>());
        else if (v.is_number())
            setFieldValue(fieldIndex, qint64(v.get<double>()));
        else if (v.is_string())
            setFromText(fieldIndex, QString::fromStdString(v.get<std::string>()));
        break;
    case FieldKind::PackedTime:
        // A floating-point number fits neither branch, so it leaves the field unchanged.
        if (v.is_number_unsigned() || v.is_number_integer())
            setFieldValue(fieldIndex, v.get<quint64>());
        else if (v.is_string())
            setFromText(fieldIndex, QString::fromStdString(v.get<std::string>()));
        break;
    case FieldKind::Date:
        // A string is read as ISO 8601, while a number is taken as the day number itself.
        if (v.is_string())
            setFromText(fieldIndex, QString::fromStdString(v.get<std::string>()));
        else if (v.is_number())
            setFieldValue(fieldIndex, v.get<double>());
        break;
    case FieldKind::Blob:
        break;
    }
}

bool RegisterRecord::fromJson(const nlohmann::json& object)
{
    // Returns before touching the record, so a non-object changes nothing.
    if (!object.is_object())
        return false;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& key = it.key();
        // ID and RowID, in any letter case, set the ID and skip the field lookup. A string that is
        // not digits gives ID 0.
        if (equalsIgnoreCase(key, "ID") || equalsIgnoreCase(key, "RowID")) {
            if (it->is_number_integer())
                m_id = it->get<qint64>();
            else if (it->is_string())
                m_id = QString::fromStdString(it->get<std::string>()).toLongLong();
            continue;
        }
        const int i = m_table->fieldIndex(key);
        if (i >= 0)
            setFromJson(i, *it);
    }
    return true;
}

void RegisterRecord::fromTableRow(const TableResult& table, int row)
{
    // Rows count from 1, so row 0 or one past rowCount leaves the record unchanged.
    if (row < 1 || row > table.rowCount())
        return;
    for (int col = 0; col < table.fieldCount(); ++col) {
        const std::string_view name = table.fieldName(col);
        const std::string_view cell = table.text(row, col);
        const QString text = QString::fromUtf8(cell.data(), qsizetype(cell.size()));
        if (equalsIgnoreCase(name, "ID") || equalsIgnoreCase(name, "RowID")) {
            // Unlike the other cells, the ID is not tested for null; text that is not digits gives
            // 0.
            m_id = text.toLongLong();
            continue;
        }
        const int i = m_table->fieldIndex(name);
        if (i < 0)
            continue;
        // A null cell empties the field rather than having its text parsed.
        if (table.isNull(row, col))
            m_values[std::size_t(i)] = emptyValue(m_table->fields[std::size_t(i)].kind);
        else
            setFromText(i, text);
    }
}

} // namespace kantira
