/*
 * Reads and writes rows of the Options table through RegisterClient. lookup finds a row by name,
 * and by organisation when one is given. GetOption adds a missing row with its default, and
 * SetOption updates or adds. Values are stored as text by valueText and read back by boolFromText
 * and numberFromText. The required version is kept under organisation 0.
 */
#include "option_store.h"

#include "client/model/conversion_error.h"
#include "client/model/options.h"

#include <QRegularExpression>

namespace kantira {

bool OptionStore::lookup(const QString& name, qint64 mo, RegisterRecord& row)
{
    // With mo 0 the lookup uses the name alone, so a row of that name matches whatever its MO.
    if (mo != 0)
        return m_client.Retrieve(QStringLiteral("Name = ? and MO = ?"), {name, mo}, row).ok();
    return m_client.Retrieve(QStringLiteral("Name = ?"), {name}, row).ok();
}

QVariant OptionStore::GetOption(const QString& name, const QVariant& defaultValue, qint64 mo)
{
    Options row;
    if (!lookup(name, mo, row)) {
        Options fresh;
        fresh.setMO(int(mo));
        fresh.setName(name);
        fresh.setValue(valueText(defaultValue));
        // Stored for the next reader; the default serves this one either way.
        static_cast<void>(m_client.Add(fresh));
        return defaultValue;
    }
    // Only a bool default converts the result; any other type comes back as the stored QString,
    // and the caller converts it.
    if (defaultValue.typeId() == QMetaType::Bool)
        return boolFromText(row.value());
    return row.value();
}

void OptionStore::SetOption(const QString& name, const QVariant& value, qint64 mo)
{
    Options row;
    const bool found = lookup(name, mo, row);
    // The fields are set after the lookup, so an Update also rewrites the MO of a row found by
    // name alone.
    row.setMO(int(mo));
    row.setName(name);
    row.setValue(valueText(value));
    // Options are written without asking whether they were taken.
    if (found)
        static_cast<void>(m_client.Update(row));
    else
        static_cast<void>(m_client.Add(row));
}

QVariant OptionStore::GetMOOption(const QString& name, const QVariant& defaultValue)
{
    return GetOption(name, defaultValue, m_currentMO);
}

void OptionStore::SetMOOption(const QString& name, const QVariant& value)
{
    SetOption(name, value, m_currentMO);
}

float OptionStore::ReadRequiredVersion()
{
    const QVariant v = GetOption(VersionName, DefaultRequiredVersion, 0);
    // A Double arrives only when the row was missing and the default came back; a found row is
    // text, so "2,2" goes through numberFromText and gives 2.2.
    if (v.typeId() == QMetaType::Double)
        return float(v.toDouble());
    return float(numberFromText(v.toString()));
}

void OptionStore::WriteDefaultVersion()
{
    SetOption(VersionName, DefaultRequiredVersion, 0);
}

QString OptionStore::valueText(const QVariant& value, const QLocale& locale)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float: {
        // In a Russian locale 1234.5 becomes "1234,5" and not "1 234,5"; the shortest form gives
        // "2,2" rather than a long tail of digits.
        QLocale plain = locale;
        plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
        return plain.toString(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    default:
        return value.toString();
    }
}

double OptionStore::numberFromText(const QString& text, const QLocale& locale)
{
    // One optional decimal separator of either kind: unambiguous in any locale.
    static const QRegularExpression plainNumber(
        QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)([eE][+-]?\\d+)?$"));
    const QString trimmed = text.trimmed();
    // The pattern accepts "2,2", "+.5" and "1e3"; "1.234,5" fails it and goes to the locale.
    if (plainNumber.match(trimmed).hasMatch()) {
        QString c = trimmed;
        c.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double v = c.toDouble(&ok);
        if (ok)
            return v;
    }
    bool ok = false;
    const double v = locale.toDouble(trimmed, &ok);
    if (ok)
        return v;
    // The message quotes the untrimmed text.
    throw ConversionError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

bool OptionStore::boolFromText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    // "1" is true, "0" false and "-3" true; "yes" throws.
    const qlonglong n = t.toLongLong(&ok);
    if (ok)
        return n != 0;
    throw ConversionError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
}

} // namespace kantira
