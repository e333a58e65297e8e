// The table model of the register: the twelve tables in model order under
// the URI root "root", and the select statements built from it.
#pragma once

#include "common/schema.h"

#include <QString>

#include <span>
#include <string_view>

namespace kantira {

class RegisterModel {
public:
    RegisterModel() = default;

    std::string_view root() const { return kModelRoot; }
    std::span<const TableDef> tables() const { return registerTables(); }
    // nullptr when the model has no such table.
    const TableDef* table(std::string_view name) const { return findTable(name); }

    // "SELECT <columns> FROM <Table>[ WHERE <where>]".
    static QString selectStatement(const TableDef& table, const QString& columns,
                                   const QString& where);
    // "ID,<every simple field>" in declared order.
    static QString allColumns(const TableDef& table);
};

} // namespace kantira
