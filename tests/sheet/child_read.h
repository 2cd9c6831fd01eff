#pragma once
// A workbook read in a child process, whose peak memory is its own to measure.
#include <QString>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/sheet_reader.h"

namespace sheetfix {

struct ChildRead
{
    long extraKiB = 0; // peak resident memory beyond that of a child that reads nothing
    QString error;
    QString firstCell;
};

// Reads `path` in a child: the whole workbook, or the sheet at `sheet` alone (files::readSheet).
inline ChildRead readInChild(const QString &path, int sheet = -1)
{
    auto run = [&](bool read) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            QByteArray answer;
            if (read) {
                QVector<files::SheetData> sheets(1);
                const QString error = sheet < 0 ? files::readWorkbook(path, &sheets) : files::readSheet(path, sheet, &sheets[0]);
                const QString first = sheets.isEmpty() || sheets[0].rows.isEmpty() ? QString() : sheets[0].rows[0].value(0);
                answer = (error + QChar(0) + first.left(40)).toUtf8();
            }
            const ssize_t written = write(fds[1], answer.constData(), size_t(answer.size()));
            _exit(written == answer.size() ? 0 : 1);
        }
        close(fds[1]);
        QByteArray got;
        char buf[4096];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
            got.append(buf, n);
        close(fds[0]);
        int status = 0;
        rusage usage{};
        EXPECT_EQ(wait4(pid, &status, 0, &usage), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return std::make_pair(usage.ru_maxrss, QString::fromUtf8(got).split(QChar(0)));
    };
    const auto idle = run(false);
    const auto [peak, answer] = run(true);
    return {peak - idle.first, answer.value(0), answer.value(1)};
}

} // namespace sheetfix
