#!/usr/bin/python3
"""Writes the report templates as flat OpenDocument spreadsheets (.fods) and
converts them to Excel 97-2003 workbooks with LibreOffice:

    /usr/bin/python3 data/templates/make_templates.py

The .fods sources are kept beside this script; the .xls files land in data/.
"""
import os
import shutil
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)

# (title, width in cm) per column, from column A on.
REGISTER = [
    ("№", 1.2), ("Служебная", 1.5), ("Фамилия", 3.2), ("Имя", 2.8), ("Отчество", 3.2),
    ("Дата рождения", 2.4), ("Пол", 1.2), ("Район", 3.0), ("Населённый пункт", 3.2),
    ("Улица", 3.2), ("Дом", 1.4), ("Квартира", 1.8), ("Дата обращения в МО", 2.6),
    ("Врач МО", 4.0), ("Предварительный диагноз (МКБ-10)", 2.8), ("Подтверждение", 3.5),
    ("Рентгенография", 2.6), ("УЗИ", 2.4), ("ФГДС", 2.4), ("Колоноскопия", 2.6),
    ("Флюорография", 2.6), ("Комментарий МО", 5.0), ("Дата явки в ООД", 2.6),
    ("Врач ООД", 4.0), ("Заключительный диагноз (МКБ-10)", 2.8), ("Направление", 3.5),
    ("Стадия", 1.8), ("Комментарий ООД", 5.0), ("Дата окончания обследования в ООД", 3.0),
    ("Характер лечения", 3.4), ("Место лечения", 3.0), ("Метод лечения", 3.6),
    ("Рекомендации", 5.0),
]

SUMMARY = [
    ("№", 1.2), ("Медицинская организация", 7.0), ("Всего", 2.2), ("Явились в ООД", 2.6),
    ("Не явились в ООД до 30 дней", 3.0), ("Не явились в ООД после 30 дней", 3.0),
    ("Не явились в связи с отказом/смертью", 3.2), ("Отказались от лечения", 2.8),
    ("Умерли", 2.2),
]

PRESCRIPTIONS = [
    ("№", 1.2), ("Фамилия", 3.2), ("Имя", 2.8), ("Отчество", 3.2), ("Дата рождения", 2.4),
    ("Пол", 1.2), ("Район", 3.0), ("Населённый пункт", 3.2), ("Улица", 3.2), ("Дом", 1.4),
    ("Квартира", 1.8), ("Диагноз (МКБ-10)", 2.4), ("Дата включения", 2.4),
    ("Дата назначения", 2.4), ("Дата окончания", 2.4), ("Ответственный", 3.6),
    ("Лекарственный препарат", 5.0), ("Лекарственная форма", 4.0), ("Назначений", 2.2),
    ("Количество", 2.2),
]

BENEFICIARIES = [
    ("№", 1.2), ("СНИЛС", 3.2), ("Фамилия", 3.4), ("Имя", 3.0), ("Отчество", 3.4),
    ("Дата рождения", 2.6), ("Дата включения", 2.6),
]

# file name, sheet name, title row text (or None), columns
TEMPLATES = [
    ("список", "Список", None, REGISTER),
    ("отчет", "Отчет", "Отчет по ООД", SUMMARY),
    ("список НС и ПВ", "Назначения", None, PRESCRIPTIONS),
    ("список НС и ПВ уник", "Льготники", None, BENEFICIARIES),
]

HEADER = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:font-face-decls>
  <style:font-face style:name="Arial" svg:font-family="Arial" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"/>
 </office:font-face-decls>
 <office:styles>
  <style:style style:name="Default" style:family="table-cell">
   <style:text-properties style:font-name="Arial" fo:font-size="10pt"/>
  </style:style>
 </office:styles>
 <office:automatic-styles>
  <style:style style:name="head" style:family="table-cell" style:parent-style-name="Default">
   <style:table-cell-properties fo:background-color="#d9d9d9" fo:border="0.06pt solid #000000"
    fo:wrap-option="wrap" style:vertical-align="middle"/>
   <style:paragraph-properties fo:text-align="center"/>
   <style:text-properties fo:font-weight="bold"/>
  </style:style>
  <style:style style:name="title" style:family="table-cell" style:parent-style-name="Default">
   <style:text-properties fo:font-weight="bold" fo:font-size="12pt"/>
  </style:style>
  <style:style style:name="headrow" style:family="table-row">
   <style:table-row-properties style:row-height="1.4cm" style:use-optimal-row-height="false"/>
  </style:style>
"""


def sheet(name, title, columns):
    out = [HEADER]
    for i, (_, width) in enumerate(columns):
        out.append(f'  <style:style style:name="co{i}" style:family="table-column">'
                   f'<style:table-column-properties style:column-width="{width}cm"/></style:style>\n')
    out.append(" </office:automatic-styles>\n <office:body>\n  <office:spreadsheet>\n")
    out.append(f'   <table:table table:name="{escape(name)}">\n')
    for i in range(len(columns)):
        out.append(f'    <table:table-column table:style-name="co{i}"/>\n')
    if title:
        out.append('    <table:table-row>\n')
        out.append(f'     <table:table-cell table:style-name="title" office:value-type="string">'
                   f'<text:p>{escape(title)}</text:p></table:table-cell>\n')
        out.append('    </table:table-row>\n')
    out.append('    <table:table-row table:style-name="headrow">\n')
    for text, _ in columns:
        out.append(f'     <table:table-cell table:style-name="head" office:value-type="string">'
                   f'<text:p>{escape(text)}</text:p></table:table-cell>\n')
    out.append("    </table:table-row>\n   </table:table>\n  </office:spreadsheet>\n </office:body>\n</office:document>\n")
    return "".join(out)


def main():
    soffice = shutil.which("soffice")
    if not soffice:
        sys.exit("LibreOffice (soffice) is needed to convert the templates")
    with tempfile.TemporaryDirectory() as work:
        for file_name, sheet_name, title, columns in TEMPLATES:
            source = os.path.join(HERE, file_name + ".fods")
            with open(source, "w", encoding="utf-8") as f:
                f.write(sheet(sheet_name, title, columns))
            subprocess.run([soffice, f"-env:UserInstallation=file://{work}/profile", "--headless",
                            "--convert-to", "xls:MS Excel 97", "--outdir", work, source],
                           check=True, stdout=subprocess.DEVNULL)
            shutil.copyfile(os.path.join(work, file_name + ".xls"),
                            os.path.join(DATA, file_name + ".xls"))
            print("wrote", os.path.join(DATA, file_name + ".xls"))


if __name__ == "__main__":
    main()
