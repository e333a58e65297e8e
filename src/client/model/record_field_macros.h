// Typed accessors of the record classes, one line per field.
#pragma once

// Each macro expands, inside a RegisterRecord subclass, into a getter and a setter over the base's
// accessor for the named column.
#define KANTIRA_TEXT_FIELD(getter, setter, name)                                                   \
    QString getter() const { return text(name); }                                                  \
    void setter(const QString& v) { setText(name, v); }

// The stored integer is narrowed to int on read. Use KANTIRA_REF_FIELD for IDs, which keeps the
// full qint64.
#define KANTIRA_INT_FIELD(getter, setter, name)                                                    \
    int getter() const { return int(integer(name)); }                                              \
    void setter(int v) { setInteger(name, v); }

// Used for IDs of other rows: MO, doctors, diagnoses in Recs.
#define KANTIRA_REF_FIELD(getter, setter, name)                                                    \
    qint64 getter() const { return integer(name); }                                                \
    void setter(qint64 v) { setInteger(name, v); }

#define KANTIRA_DATE_FIELD(getter, setter, name)                                                   \
    DateValue getter() const { return date(name); }                                                \
    void setter(DateValue v) { setDate(name, v); }

// The time is kept packed in a quint64 through packedTimeOf and setPackedTime.
#define KANTIRA_TIME_FIELD(getter, setter, name)                                                   \
    quint64 getter() const { return packedTimeOf(name); }                                            \
    void setter(quint64 v) { setPackedTime(name, v); }
