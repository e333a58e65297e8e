// kantira-export run as a process: its exit code and both outputs.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace kantira::test {

struct ExportOutcome {
    int exitCode = -1;  // -1: crashed
    QString out;
    QString err;
};

// Runs `program` in `workingDir`, `input` on its standard input.
inline ExportOutcome RunExportProcess(const QString& program, const QString& workingDir, const QStringList& arguments,
                                      const QByteArray& input = {})
{
    QProcess p;
    p.setWorkingDirectory(workingDir);
    p.start(program, arguments);
    EXPECT_TRUE(p.waitForStarted(60000));
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(120000));
    ExportOutcome r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}  // namespace kantira::test
