// Keeps a second copy of the program from running in the same user session:
// a lock file named after the program in the user's runtime folder. The lock
// is held for the life of the process; when the process dies the operating
// system releases it and the next start takes it over.
#pragma once

#include <QString>

#include <memory>

class QLockFile;

namespace kantira::ui {

class SingleInstanceGuard {
public:
    // `folder` empty: the user's runtime folder (or the temporary folder).
    explicit SingleInstanceGuard(const QString& name, const QString& folder = QString());
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // True when this process now holds the guard; false when another
    // process of the same user holds it.
    bool acquire();
    QString lockPath() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace kantira::ui
