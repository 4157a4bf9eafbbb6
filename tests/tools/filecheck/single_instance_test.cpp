// One copy per program file: the lock's name, the guard itself, and the
// Hashwick program started twice.

#include <sys/stat.h>
#include <unistd.h>

#include <QLocalServer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "tools/filecheck/SingleInstance.h"
#include "tools/filecheck/filecheck_support.h"

namespace hashwick {
namespace {

using testing_support::ScratchTest;
using testing_support::WriteFile;

// Sets an environment variable (removes it, for nullptr) for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

std::string OwnName() { return "hashwick-" + std::to_string(geteuid()); }

// A real folder (not a link) of this user's, closed to everyone else.
void ExpectPrivateFolder(const std::string& dir) {
  struct stat st;
  ASSERT_EQ(lstat(dir.c_str(), &st), 0) << dir;
  EXPECT_TRUE(S_ISDIR(st.st_mode)) << dir;
  EXPECT_EQ(st.st_uid, geteuid()) << dir;
  EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
}

TEST(LockName, FromTheProgramPath) {
  EXPECT_EQ(LockNameForPath("/opt/game/Hashwick"), "+opt+game+Hashwick");
  EXPECT_EQ(LockNameForPath("C:\\Game\\Hashwick.exe"), "C:+Game+Hashwick.exe");
  const std::string longPath = "/" + std::string(300, 'd') + "/Hashwick";
  const std::string name = LockNameForPath(longPath);
  EXPECT_LE(name.size(), 200u);
  EXPECT_EQ(name.substr(0, 2), "+d");
  EXPECT_NE(name, LockNameForPath("/" + std::string(300, 'd') + "/Hashwick2"));
}

class Guard : public ScratchTest {};

TEST_F(Guard, SecondGuardRefusedUntilFirstReleases) {
  SingleInstance first(dir_, "+x+Hashwick");
  SingleInstance second(dir_, "+x+Hashwick");
  SingleInstance other(dir_, "+y+Hashwick");
  ASSERT_TRUE(first.Acquire());
  EXPECT_TRUE(std::filesystem::exists(first.LockPath()));
  EXPECT_FALSE(second.Acquire());
  EXPECT_FALSE(second.Held());
  EXPECT_TRUE(other.Acquire());  // another program file
  first.Release();
  EXPECT_FALSE(std::filesystem::exists(first.LockPath()));
  EXPECT_TRUE(second.Acquire());
  EXPECT_TRUE(second.Held());
}

TEST_F(Guard, SocketPathFitsASocket) {
  // A short folder keeps the socket beside the lock (the scratch folder
  // itself can be too deep for a socket on some machines).
  SingleInstance near("/srv/game", "+x");
  EXPECT_EQ(near.SocketPath().rfind("/srv/game/", 0), 0u);
  const std::string deep = "/" + std::string(120, 'd');
  SingleInstance far(deep, "+x");
  SingleInstance farOther(deep, "+y");
  EXPECT_LE(far.SocketPath().size(), 106u);
  EXPECT_NE(far.SocketPath(), farOther.SocketPath());
  // "/hashwick-" + 16 hex digits + ".sock" is 31 bytes: a folder of 75
  // bytes gives 106 and keeps the socket, one of 76 would give 107, which
  // the local server refuses, and falls back.
  EXPECT_EQ(SingleInstance("/" + std::string(74, 'd'), "+x").SocketPath().size(), 106u);
  const ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
  EXPECT_EQ(SingleInstance("/" + std::string(75, 'd'), "+x").SocketPath().rfind("/tmp/" + OwnName() + "/hashwick-", 0),
            0u);
}

// A lock folder too deep for a socket: the socket goes to $XDG_RUNTIME_DIR,
// else to the user's private folder in /tmp, never to a name in the shared
// /tmp itself (another user could take it first, or answer on it).
TEST_F(Guard, ATooDeepFolderPutsTheSocketInAFolderOfTheUsersOwn) {
  const std::string deep = "/" + std::string(120, 'd');
  {
    const ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    const std::string own = "/tmp/" + OwnName();
    const std::string path = SingleInstance(deep, "+x").SocketPath();
    EXPECT_EQ(path.rfind(own + "/hashwick-", 0), 0u) << path;
    EXPECT_EQ(path.size(), own.size() + 31) << path;
    ExpectPrivateFolder(own);
  }
  const std::filesystem::path runtime =
      std::filesystem::temp_directory_path() / ("hwrt." + std::to_string(getpid()));
  std::filesystem::create_directories(runtime);
  {
    const ScopedEnv shortRuntime("XDG_RUNTIME_DIR", runtime.c_str());
    const std::string path = SingleInstance(deep, "+x").SocketPath();
    EXPECT_EQ(path.rfind(runtime.string() + "/hashwick-", 0), 0u) << path;
  }
  std::filesystem::remove_all(runtime);
}

// The private folder: made for the user alone, and taken again as it is;
// one that is open to others, or a link or a file in its place, is refused
// with a reason naming it, and left as it was.
TEST_F(Guard, ThePrivateFolderIsTheUsersAloneOrRefused) {
  const std::string own = Path(OwnName());
  std::string why;
  EXPECT_EQ(PrivateDirectory(Path("").substr(0, dir_.size() - 1), &why), own) << why;
  ExpectPrivateFolder(own);
  EXPECT_EQ(PrivateDirectory(Path("").substr(0, dir_.size() - 1)), own);

  struct Case {
    const char* what;
    std::function<void(const std::string& dir, const std::string& parent)> make;
  } cases[] = {
      {"open to all", [](const std::string& dir, const std::string&) {
         ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
         ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
       }},
      {"open to the group", [](const std::string& dir, const std::string&) {
         ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
         ASSERT_EQ(chmod(dir.c_str(), 0770), 0);
       }},
      {"writable by others", [](const std::string& dir, const std::string&) {
         ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
         ASSERT_EQ(chmod(dir.c_str(), 0703), 0);
       }},
      {"a link to a private folder", [](const std::string& dir, const std::string& parent) {
         ASSERT_EQ(mkdir((parent + "/target").c_str(), 0700), 0);
         ASSERT_EQ(symlink((parent + "/target").c_str(), dir.c_str()), 0);
       }},
      {"a dangling link", [](const std::string& dir, const std::string& parent) {
         ASSERT_EQ(symlink((parent + "/nowhere").c_str(), dir.c_str()), 0);
       }},
      {"a file", [](const std::string& dir, const std::string&) { WriteFile(dir, "x"); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string parent = Path("case" + std::to_string(n++));
    ASSERT_TRUE(std::filesystem::create_directory(parent));
    const std::string dir = parent + "/" + OwnName();
    c.make(dir, parent);
    struct stat before;
    ASSERT_EQ(lstat(dir.c_str(), &before), 0);
    why.clear();
    EXPECT_EQ(PrivateDirectory(parent, &why), "");
    EXPECT_NE(why.find(dir), std::string::npos) << why;
    struct stat after;
    ASSERT_EQ(lstat(dir.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_FALSE(std::filesystem::exists(parent + "/nowhere"));
  }
}

// Without $XDG_RUNTIME_DIR the lock goes to the private folder in $TMPDIR;
// when that folder is refused there is no lock folder, and the guard lets
// the tool run unguarded, with no socket.
TEST_F(Guard, WithoutARuntimeFolderTheLockGoesToThePrivateFolder) {
  const ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
  const ScopedEnv tmp("TMPDIR", dir_.c_str());
  const std::string own = Path(OwnName());
  std::string why;
  EXPECT_EQ(DefaultLockDirectory(&why), own) << why;
  ExpectPrivateFolder(own);
  ASSERT_EQ(chmod(own.c_str(), 0775), 0);
  EXPECT_EQ(DefaultLockDirectory(&why), "");
  EXPECT_NE(why.find(own), std::string::npos) << why;
  SingleInstance unguarded("", "+x");
  EXPECT_TRUE(unguarded.Acquire());
  EXPECT_FALSE(unguarded.Held());
  EXPECT_EQ(unguarded.SocketPath(), "");
}

// The server listens on the socket path at every depth around the limit
// (a first copy that cannot listen is never raised by a second one). The
// folders are made under a short one in the temporary folder, since the
// scratch folder can be deeper than the limit itself.
TEST(SocketDepth, TheServerListensOnTheSocketPathAtEveryDepth) {
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() / ("hwsock." + std::to_string(getpid()));
  struct RemoveAtEnd {
    std::filesystem::path path;
    ~RemoveAtEnd() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } removeAtEnd{base};
  for (size_t length = 100; length <= 112; ++length) {
    // The socket path is the folder's length plus 31.
    const std::string folder = base.string() + "/" + std::string(length - 32 - base.string().size(), 'f');
    std::filesystem::create_directories(folder);
    SingleInstance guard(folder, "+x+Hashwick");
    const std::string path = guard.SocketPath();
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    EXPECT_TRUE(server.listen(QString::fromStdString(path)))
        << length << " " << path << ": " << server.errorString().toStdString();
    server.close();
  }
}

// A lock file left by a copy that was killed does not block the next one.
TEST_F(Guard, LeftoverLockFileIsTakenOver) {
  WriteFile(Path("+x.lock"), "12345\n");
  SingleInstance guard(dir_, "+x");
  EXPECT_TRUE(guard.Acquire());
  EXPECT_TRUE(guard.Held());
}

TEST_F(Guard, LockFileIsPrivateAndNotFollowed) {
  // A symbolic link planted under the lock's name is not followed.
  std::filesystem::create_symlink(Path("target"), Path("+z.lock"));
  SingleInstance guard(dir_, "+z");
  EXPECT_TRUE(guard.Acquire());  // runs, unguarded
  EXPECT_FALSE(guard.Held());
  EXPECT_FALSE(std::filesystem::exists(Path("target")));

  SingleInstance fresh(dir_, "+w");
  ASSERT_TRUE(fresh.Acquire());
  struct stat st;
  ASSERT_EQ(stat(fresh.LockPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

class SecondCopy : public ScratchTest {
 protected:
  QProcessEnvironment Env() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    return env;
  }
};

// With a first copy running, a second one ends at once without a word.
TEST_F(SecondCopy, EndsSilently) {
  const std::string lock =
      dir_ + LockNameForPath(std::filesystem::canonical(HASHWICK_PROGRAM).string()) + ".lock";
  QProcess first;
  struct KillAtEnd {
    QProcess& p;
    ~KillAtEnd() {
      if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(10000);
      }
    }
  } killAtEnd{first};
  first.setProcessEnvironment(Env());
  first.start(HASHWICK_PROGRAM, {});
  ASSERT_TRUE(first.waitForStarted(10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(lock); }, 30000));
  // The lock file exists a moment before it is locked, and the copy listens
  // for later ones only once its dialog is made: wait until it listens, so
  // the second copy meets a first one that is wholly up.
  SingleInstance probe(dir_, LockNameForPath(std::filesystem::canonical(HASHWICK_PROGRAM).string()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(probe.SocketPath()); }, 60000));

  QProcess second;
  second.setProcessEnvironment(Env());
  second.start(HASHWICK_PROGRAM, {});
  ASSERT_TRUE(second.waitForStarted(10000));
  EXPECT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(second.readAllStandardOutput().toStdString(), "");

  // The first copy is still there, showing its dialog and listening for
  // later copies that ask it to come to the front.
  EXPECT_EQ(first.state(), QProcess::Running);
  EXPECT_TRUE(std::filesystem::exists(probe.SocketPath()));
}

// A private folder that is refused: the tool says so on standard error and
// runs all the same, without the guard.
TEST_F(SecondCopy, ARefusedPrivateFolderIsSaidAndTheToolRunsUnguarded) {
  ASSERT_EQ(mkdir(Path(OwnName()).c_str(), 0700), 0);
  ASSERT_EQ(chmod(Path(OwnName()).c_str(), 0777), 0);
  QProcessEnvironment env = Env();
  env.remove("XDG_RUNTIME_DIR");
  env.insert("TMPDIR", QString::fromStdString(dir_));
  QProcess copy;
  struct KillAtEnd {
    QProcess& p;
    ~KillAtEnd() {
      if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(10000);
      }
    }
  } killAtEnd{copy};
  copy.setProcessEnvironment(env);
  copy.start(HASHWICK_PROGRAM, {});
  ASSERT_TRUE(copy.waitForStarted(10000));
  std::string err;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        err += copy.readAllStandardError().toStdString();
        return err.find("single-instance guard\n") != std::string::npos;
      },
      30000));
  EXPECT_NE(err.find("Hashwick: the folder " + Path(OwnName()) + " has the mode 777"), std::string::npos) << err;
  EXPECT_NE(err.find("running without the single-instance guard"), std::string::npos) << err;
  EXPECT_EQ(copy.state(), QProcess::Running);  // showing its dialog
}

// The guard held by someone else (as by a running copy) is enough.
TEST_F(SecondCopy, RefusedWhileLockHeld) {
  SingleInstance holder(dir_, LockNameForPath(std::filesystem::canonical(HASHWICK_PROGRAM).string()));
  ASSERT_TRUE(holder.Acquire());
  ASSERT_TRUE(holder.Held());
  QProcess copy;
  copy.setProcessEnvironment(Env());
  copy.start(HASHWICK_PROGRAM, {});
  ASSERT_TRUE(copy.waitForStarted(10000));
  EXPECT_TRUE(copy.waitForFinished(20000));
  EXPECT_EQ(copy.exitCode(), 0);
  EXPECT_EQ(copy.readAllStandardOutput().toStdString(), "");
}

}  // namespace
}  // namespace hashwick
