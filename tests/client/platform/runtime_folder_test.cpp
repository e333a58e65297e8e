/*
 * Checks how ensureRuntimeFolder chooses a runtime folder. With XDG_RUNTIME_DIR unset, it should
 * create a private folder named after the user under TMPDIR, export it and return it. It should
 * keep a variable that is already set. When the place is taken by a folder others may enter, or by
 * a file, it should return an empty path and leave the variable unset. The fixture points TMPDIR
 * at a fresh temporary folder and computes the expected path before each case, then restores both
 * variables.
 */
#include "client/platform/runtime_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kantira::platform {
namespace {

// Runs each case with its own TMPDIR and no XDG_RUNTIME_DIR, and puts both
// back afterwards.
class RuntimeFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The values come from qgetenv, which gives a null array for an unset variable, so
        // TearDown can tell unset from set-but-empty.
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        m_savedTmp = qgetenv("TMPDIR");
        ASSERT_TRUE(m_tmp.isValid());
        // m_tmp was created with the fixture before this line, so it lives under the original
        // TMPDIR; the folder under test is created inside it.
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        qunsetenv("XDG_RUNTIME_DIR");
        // Without a password entry the name part falls back to the numeric effective uid.
        const passwd* pw = getpwuid(geteuid());
        m_expected = m_tmp.path() + QStringLiteral("/runtime-")
            + (pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(geteuid()));
    }
    void TearDown() override
    {
        restore("XDG_RUNTIME_DIR", m_savedRuntime);
        restore("TMPDIR", m_savedTmp);
    }
    static void restore(const char* name, const QByteArray& value)
    {
        // A null value means the variable was unset at SetUp, so it is removed rather than set to
        // an empty string.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    QTemporaryDir m_tmp;
    QString m_expected;
    QByteArray m_savedRuntime;
    QByteArray m_savedTmp;
};

TEST_F(RuntimeFolder, MissingVariableGetsAPrivateFolder)
{
    EXPECT_EQ(ensureRuntimeFolder(), m_expected);
    EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), m_expected);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(m_expected).constData(), &st), 0);
    // Only the permission bits are compared; the mask drops the file type bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A second start finds the folder and takes it again.
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(ensureRuntimeFolder(), m_expected);
}

TEST_F(RuntimeFolder, SessionVariableIsKept)
{
    qputenv("XDG_RUNTIME_DIR", "/run/user/4242");
    EXPECT_EQ(ensureRuntimeFolder(), QStringLiteral("/run/user/4242"));
    EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), QByteArray("/run/user/4242"));
    EXPECT_FALSE(QFileInfo::exists(m_expected));
}

TEST_F(RuntimeFolder, FolderOthersMayEnterIsNotTaken)
{
    ASSERT_TRUE(QDir().mkpath(m_expected));
    ASSERT_EQ(::chmod(QFile::encodeName(m_expected).constData(), 0755), 0);
    EXPECT_TRUE(ensureRuntimeFolder().isEmpty());
    EXPECT_TRUE(qgetenv("XDG_RUNTIME_DIR").isEmpty());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(m_expected).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u); // not silently repaired either
}

TEST_F(RuntimeFolder, FileInThePlaceOfTheFolderIsNotTaken)
{
    QFile f(m_expected);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(ensureRuntimeFolder().isEmpty());
    EXPECT_TRUE(qgetenv("XDG_RUNTIME_DIR").isEmpty());
}

} // namespace
} // namespace kantira::platform
