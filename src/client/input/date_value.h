// A day-based date value: days since 1899-12-30, the fraction is the time of
// day, 0 means "no date". The register stores and sends this number, so the
// type keeps it; it only refuses to be mixed up with other numbers.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace kantira {

class DateValue {
public:
    // No date.
    constexpr DateValue() = default;
    constexpr explicit DateValue(double days) : m_days(days) {}

    // No date for an invalid QDate or QDateTime; local time.
    static DateValue fromDate(const QDate& date);
    static DateValue fromDateTime(const QDateTime& local);
    // ISO 8601 text as the register sends it; "" is no date, nullopt when
    // the text is no date.
    static std::optional<DateValue> fromIso(std::string_view text);
    // Now by the local clock, with the time of day.
    static DateValue now();
    // Today by the local clock, without a time.
    static DateValue today();

    constexpr bool isNull() const { return m_days == 0; }
    constexpr double days() const { return m_days; }
    // The same time `count` days later (earlier when negative).
    constexpr DateValue addDays(int count) const { return DateValue(m_days + count); }
    // The day without its time of day.
    DateValue wholeDay() const;
    // The time of day alone (the value's fraction).
    DateValue timeOfDay() const;

    // The calendar day; an invalid QDate for no date.
    QDate toDate() const;
    // The time of day, to the second.
    QTime toTime() const;
    // "" for no date, "YYYY-MM-DD" without a time part, "YYYY-MM-DDTHH:MM:SS" otherwise.
    std::string toIso() const;

    friend constexpr auto operator<=>(DateValue, DateValue) = default;

private:
    double m_days = 0;
};

} // namespace kantira
