// Sets the default locale ("the user's regional format") for one test and
// restores the previous one afterwards.
#pragma once

#include <QLocale>

namespace kantira::test {

class LocaleGuard {
public:
    explicit LocaleGuard(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(m_previous); }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;

    static QLocale russian() { return QLocale(QLocale::Russian, QLocale::Russia); }
    static QLocale english() { return QLocale(QLocale::English, QLocale::UnitedStates); }

private:
    QLocale m_previous;
};

} // namespace kantira::test
