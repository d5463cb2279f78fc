// Files, stand-in programs and processes for the installer's tests.
#pragma once

#include <sys/stat.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTest>

namespace tarnwick::testing {

/// Writes `content` to `path`, creating its folders, and gives it `mode`.
inline void writeFile(const QString& path, const QByteArray& content, mode_t mode = 0644) {
  QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
  QFile file(path);
  QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
  QCOMPARE(file.write(content), content.size());
  file.close();
  QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

inline QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The permission bits of `path` (with set-id and sticky bits), or -1 when it cannot be read.
inline int modeOf(const QString& path) {
  struct stat status {};
  if (::lstat(QFile::encodeName(path).constData(), &status) != 0) return -1;
  return static_cast<int>(status.st_mode & 07777);
}

/// A stand-in bundle "<dir>/Tarnwick Lid.app" with the given script and helper among its
/// resources. Returns the path of its program, from which the installer finds the bundle.
inline QString makeBundle(const QString& dir, const QByteArray& script, const QByteArray& helper) {
  const QString contents = dir + "/Tarnwick Lid.app/Contents";
  writeFile(contents + "/MacOS/TarnwickLidInstaller", "#!/bin/sh\n", 0755);
  writeFile(contents + "/Resources/install-lid-helper.sh", script, 0644);
  writeFile(contents + "/Resources/TarnwickLid", helper, 0644);
  writeFile(contents + "/Info.plist", "<plist/>\n");
  return contents + "/MacOS/TarnwickLidInstaller";
}

struct Finished {
  int status = -1;
  QByteArray errorOutput;
};

/// Runs `program` with `arguments` in `environment` (and in `directory`, when given) and waits
/// for it.
inline Finished runProcess(const QString& program, const QStringList& arguments,
                           const QProcessEnvironment& environment, const QString& directory = {}) {
  QProcess process;
  process.setProcessEnvironment(environment);
  if (!directory.isEmpty()) process.setWorkingDirectory(directory);
  process.start(program, arguments);
  if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit) return {};
  return {process.exitCode(), process.readAllStandardError()};
}

}  // namespace tarnwick::testing
