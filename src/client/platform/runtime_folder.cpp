/*
 * Gives Qt a per-user runtime folder when XDG_RUNTIME_DIR is unset. It creates
 * <temp>/runtime-<user> and exports it only after checking that it is a real directory, not a
 * link, owned by the effective user, with no group or other access.
 */
#include "client/platform/runtime_folder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kantira::platform {

QString ensureRuntimeFolder()
{
    const QByteArray current = qgetenv("XDG_RUNTIME_DIR");
    if (!current.isEmpty())
        return QString::fromLocal8Bit(current);

    const uid_t uid = geteuid();
    const passwd* pw = getpwuid(uid);
    // With no passwd entry the name falls back to the UID, so uid 1000 gives runtime-1000.
    const QByteArray user = pw && pw->pw_name ? QByteArray(pw->pw_name) : QByteArray::number(uid);
    const QByteArray path = QFile::encodeName(QDir::tempPath()) + "/runtime-" + user;

    ::mkdir(path.constData(), 0700);
    // Someone else's folder, or one others may enter, is no place for the
    // session's files.
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid
        || (st.st_mode & 077) != 0)
        return {};
    qputenv("XDG_RUNTIME_DIR", path);
    return QFile::decodeName(path);
}

} // namespace kantira::platform
