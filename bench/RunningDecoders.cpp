/*
 * Counts this process's direct decoder children through /proc, going thread by thread because the
 * kernel lists children per thread, and counts the CPUs in the calling thread's affinity mask.
 */
#include "bench/RunningDecoders.h"

#include <QDir>
#include <QFile>

#include <sched.h>

int RunningDecoders()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        // The thread may have ended since the listing.
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &pid : children.readAll().split(' ')) {
            // The kernel puts a space after each pid, so the last piece is empty.
            if (pid.trimmed().isEmpty())
                continue;
            QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid.trimmed())));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("mirvex"))
                ++count;
        }
    }
    return count;
}

int UsableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return CPU_COUNT(&set);
}
