// Hashwick: tests the installed files of a game against "Check.mdx" in the
// program's own folder. One copy runs at a time per program file.

#include <QApplication>
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>

#include <cstdio>
#include <string>

#include "tools/filecheck/FileCheckDialog.h"
#include "tools/filecheck/SingleInstance.h"
#include "tools/filecheck/ToolPaths.h"

int main(int argc, char** argv) {
  using namespace hashwick;
  std::string program = ProgramPath();
  if (program.empty() && argc > 0 && argv[0] != nullptr) program = argv[0];

  std::string why;
  const std::string directory = DefaultLockDirectory(&why);
  if (directory.empty())
    std::fprintf(stderr, "Hashwick: %s; running without the single-instance guard\n", why.c_str());
  SingleInstance guard(directory, LockNameForPath(program));
  std::string socketWhy;
  const QString socketPath = QString::fromStdString(guard.SocketPath(&socketWhy));
  if (!guard.Acquire()) {
    // Another copy runs: ask it to come to the front and end without a
    // window or a message.
    if (!socketPath.isEmpty()) {
      QCoreApplication app(argc, argv);
      QLocalSocket socket;
      socket.connectToServer(socketPath);
      if (socket.waitForConnected(300)) {
        socket.write("raise\n");
        socket.waitForBytesWritten(300);
        socket.disconnectFromServer();
      }
    }
    return 0;
  }

  if (!directory.empty() && socketPath.isEmpty())
    std::fprintf(stderr, "Hashwick: %s; a later copy cannot bring this one to the front\n", socketWhy.c_str());
  QApplication app(argc, argv);
  FileCheckDialog dialog(ModuleFolder());

  QLocalServer server;
  if (!socketPath.isEmpty()) {
    QLocalServer::removeServer(socketPath);  // left by a copy that crashed
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (server.listen(socketPath)) {
      QObject::connect(&server, &QLocalServer::newConnection, &dialog, [&server, &dialog] {
        while (QLocalSocket* s = server.nextPendingConnection()) {
          QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
        dialog.showNormal();
        dialog.raise();
        dialog.activateWindow();
      });
    }
  }
  dialog.exec();
  server.close();
  return 0;
}
