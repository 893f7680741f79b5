/*
 * Runs `program` through QProcess with its argument vector and polls inside waitUntil until the
 * child ends or a stop request kills it. It then collects the exit code and both outputs.
 */
#include "platform/Process.h"

#include "platform/Thread.h"

#include <QProcess>
#include <QStringList>

namespace vx {

ProcessOutcome runProcess(const std::string& program, const std::vector<std::string>& arguments,
                          const std::function<bool()>& stopRequested) {
    ProcessOutcome out;
    QProcess p;
    QStringList args;
    for (const auto& a : arguments)
        args << QString::fromStdString(a);
    p.setProgram(QString::fromStdString(program));
    p.setArguments(args);
    p.start();
    // A program not started within 5 s gives an outcome with started false and exitStatus -1.
    if (!p.waitForStarted(5000))
        return out;
    out.started = true;
    waitUntil([&] {
        // waitForFinished(0) never blocks, so each poll returns at once.
        if (p.state() == QProcess::NotRunning || p.waitForFinished(0))
            return true;
        if (stopRequested && stopRequested()) {
            p.kill();
            out.stopped = true;
            return true;
        }
        return false;
    });
    // A child that was just killed may still be running; waiting here lets its exit status and
    // output be read.
    if (p.state() != QProcess::NotRunning)
        p.waitForFinished(-1);
    out.crashed = !out.stopped && p.exitStatus() == QProcess::CrashExit;
    out.exitStatus = p.exitCode();
    const QByteArray o = p.readAllStandardOutput();
    const QByteArray e = p.readAllStandardError();
    out.standardOutput.assign(o.constData(), static_cast<std::size_t>(o.size()));
    out.standardError.assign(e.constData(), static_cast<std::size_t>(e.size()));
    return out;
}

} // namespace vx
