// A row of one register table: its ID and one value per field in declared
// order. Texts are QString, integers, enumerations and references qint64,
// dates day values (DateValue, held as its day number), packed times quint64. Blobs are
// not simple fields and never travel with a record.
#pragma once

#include "client/input/date_value.h"
#include "common/schema.h"
#include "common/table_result.h"

#include <QString>
#include <QVariant>

#include <nlohmann/json_fwd.hpp>

#include <string_view>
#include <vector>

namespace kantira {

class RegisterRecord {
public:
    // `table` must be one of registerTables(); an unknown name is a
    // programming error and aborts.
    explicit RegisterRecord(std::string_view table);
    explicit RegisterRecord(const TableDef& table);

    const TableDef& table() const { return *m_table; }
    std::string_view tableName() const { return m_table->name; }

    // 0 = not stored / not found.
    qint64 id() const { return m_id; }
    void setId(qint64 id) { m_id = id; }

    // Empties every field and the ID.
    void clear();

    // Typed access by field name (case-insensitive). Reading an unknown field
    // gives the kind's empty value; writing one is ignored.
    QString text(std::string_view field) const;
    qint64 integer(std::string_view field) const;
    DateValue date(std::string_view field) const;
    quint64 packedTimeOf(std::string_view field) const;

    void setText(std::string_view field, const QString& value);
    void setInteger(std::string_view field, qint64 value);
    void setDate(std::string_view field, DateValue value);
    void setPackedTime(std::string_view field, quint64 value);

    // The value of a field by position, as stored.
    const QVariant& valueAt(int fieldIndex) const { return m_values[std::size_t(fieldIndex)]; }
    void setFieldValue(int fieldIndex, const QVariant& value);

    // Sets a field from text as the record layer reads text for its kind:
    // text as it is, numbers as decimal digits (else 0), dates as ISO 8601
    // (anything else gives no date).
    void setFromText(int fieldIndex, const QString& text);

    // JSON of the simple fields (all, or only those named) without the ID.
    nlohmann::ordered_json toJson(const std::vector<std::string>& onlyFields = {}) const;
    // Fills the fields present in `object` ("ID" or "RowID" sets the ID);
    // the others keep their value. False when `object` is not an object.
    bool fromJson(const nlohmann::json& object);

    // Fills the fields named by the columns of one row of a list result
    // ("ID" sets the ID); a null cell gives the kind's empty value.
    void fromTableRow(const TableResult& table, int row);

    bool hasField(std::string_view field) const { return m_table->fieldIndex(field) >= 0; }

private:
    static QVariant emptyValue(FieldKind kind);
    void setFromJson(int fieldIndex, const nlohmann::json& value);

    const TableDef* m_table;
    qint64 m_id = 0;
    std::vector<QVariant> m_values;
};

} // namespace kantira
