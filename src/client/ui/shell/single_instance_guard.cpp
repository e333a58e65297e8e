/*
 * Keeps a second copy from running by holding a lock file named after name. The file lives in the
 * given folder, or else in the runtime folder, or else in the temp folder. acquire succeeds when
 * this guard already holds the lock or can take it at once, without waiting.
 */
#include "client/ui/shell/single_instance_guard.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace kantira::ui {

SingleInstanceGuard::SingleInstanceGuard(const QString& name, const QString& folder)
{
    QString dir = folder;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    m_path = QDir(dir).filePath(name + QStringLiteral(".lock"));
    m_lock = std::make_unique<QLockFile>(m_path);
    // Only a dead owner makes the lock stale, never its age.
    m_lock->setStaleLockTime(0);
}

SingleInstanceGuard::~SingleInstanceGuard() = default;

bool SingleInstanceGuard::acquire()
{
    return m_lock->isLocked() || m_lock->tryLock(0);
}

} // namespace kantira::ui
