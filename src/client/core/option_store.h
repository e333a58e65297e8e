// Settings shared by all workstations, kept as rows of the server table
// Options (MO, Name, Value). Reading a missing setting creates it with the
// caller's default. Nothing is cached.
#pragma once

#include "client/model/register_client.h"

#include <QLocale>
#include <QString>
#include <QVariant>

namespace kantira {

class OptionStore {
public:
    // `currentMO` is the organisation of the logged-in user (0 for none).
    OptionStore(RegisterClient& client, qint64 currentMO) : m_client(client), m_currentMO(currentMO) {}

    // A value is a bool, an integer, a double or a text. Found: the stored
    // text, or a bool when `defaultValue` is one. Not found (also when the
    // lookup failed): the row is added with the default, which is returned.
    // Throws ConversionError when a boolean option holds no boolean text.
    QVariant GetOption(const QString& name, const QVariant& defaultValue, qint64 mo);
    // Updates the row found (all fields, so a row found by name alone gets
    // `mo`) or adds one. Failed writes are not reported.
    void SetOption(const QString& name, const QVariant& value, qint64 mo);
    QVariant GetMOOption(const QString& name, const QVariant& defaultValue);
    void SetMOOption(const QString& name, const QVariant& value);

    // The client version the server requires (option "version", default 2.2).
    // Throws ConversionError when the stored text is not a number.
    float ReadRequiredVersion();
    void WriteDefaultVersion();

    // The text a value is stored as, in the user's regional format: digits,
    // a decimal number with the user's separator (no grouping), "True" or
    // "False", or the text itself.
    static QString valueText(const QVariant& value, const QLocale& locale = QLocale());
    // A stored number, read with either decimal separator whatever the
    // locale, else in the locale's own form. Throws ConversionError.
    static double numberFromText(const QString& text, const QLocale& locale = QLocale());
    // "True"/"False" in any case, or an integer (non-zero is true).
    static bool boolFromText(const QString& text);

    static inline const QString VersionName = QStringLiteral("version");
    static constexpr double DefaultRequiredVersion = 2.2;

private:
    bool lookup(const QString& name, qint64 mo, RegisterRecord& row);

    RegisterClient& m_client;
    qint64 m_currentMO;
};

} // namespace kantira
