#!/usr/bin/python3
"""Reads an .xls file with xlrd, an independent reader, and prints what the
tests check as JSON: sheets, cells (type and value), formats, columns."""
import json
import sys

import xlrd

TYPES = {xlrd.XL_CELL_EMPTY: "empty", xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number",
         xlrd.XL_CELL_DATE: "date", xlrd.XL_CELL_BOOLEAN: "bool", xlrd.XL_CELL_ERROR: "error",
         xlrd.XL_CELL_BLANK: "blank"}


def main():
    book = xlrd.open_workbook(sys.argv[1], formatting_info=True, ragged_rows=True)
    only_first = len(sys.argv) > 2 and sys.argv[2] == "--first"
    out = {"sheets": []}
    for index, sheet in enumerate(book.sheets()):
        if only_first and index > 0:
            break
        cells = {}
        for r in range(sheet.nrows):
            for c in range(sheet.row_len(r)):
                cell = sheet.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                xf = book.xf_list[sheet.cell_xf_index(r, c)]
                font = book.font_list[xf.font_index]
                entry = {"type": TYPES[cell.ctype], "value": cell.value,
                         "bold": font.weight >= 700, "italic": bool(font.italic),
                         "wrap": bool(xf.alignment.text_wrapped),
                         "hidden": bool(xf.protection.formula_hidden),
                         "format": book.format_map[xf.format_key].format_str}
                if cell.ctype == xlrd.XL_CELL_ERROR:
                    entry["value"] = xlrd.error_text_from_code.get(cell.value, "?")
                if xf.background.fill_pattern:
                    entry["fill"] = book.colour_map.get(xf.background.pattern_colour_index)
                if font.colour_index in book.colour_map and book.colour_map[font.colour_index]:
                    entry["colour"] = book.colour_map[font.colour_index]
                cells[xlrd.cellname(r, c)] = entry
        columns = {}
        for c, info in sheet.colinfo_map.items():
            columns[xlrd.colname(c)] = {"width": info.width, "hidden": bool(info.hidden)}
        rows = {str(r + 1): info.height for r, info in sheet.rowinfo_map.items() if r < 10}
        out["sheets"].append({"name": sheet.name, "nrows": sheet.nrows, "ncols": sheet.ncols,
                              "cells": cells, "columns": columns, "rows": rows,
                              "merged": sorted(list(m) for m in sheet.merged_cells)})
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
